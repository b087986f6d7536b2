# Warnings for the project's own targets only; link it PRIVATE so they never reach a consumer.
add_library(qor_warnings INTERFACE)
target_compile_options(qor_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  $<$<BOOL:${QOR_WARNINGS_AS_ERRORS}>:-Werror>)
