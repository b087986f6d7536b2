// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Validates a CycloneDX 1.5 bill of materials with the CycloneDX project's own strict JSON
// validator: prints "valid", or each error, and fails.
// Usage: node validate.js BOM.json   (with the validator's node_modules on NODE_PATH)
'use strict'
const fs = require('fs')
const { Validation } = require('@cyclonedx/cyclonedx-library')

const validator = new Validation.JsonStrictValidator('1.5')
validator.validate(fs.readFileSync(process.argv[2], 'utf8')).then(
  (errors) => {
    if (errors === null) {
      console.log('valid')
    } else {
      console.log(JSON.stringify(errors, null, 2))
      process.exitCode = 1
    }
  },
  (error) => {
    console.log(`cannot validate: ${error}`)
    process.exitCode = 1
  })
