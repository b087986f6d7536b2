// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
// Drives the host guide's C# declarations (compiled in beside this file) thousands of times,
// with the cases of the rules' table that wait for no time (Rules.cs, made from the table), and
// checks that each answer is the table's and that every answer block went back to the C heap:
// a block left behind would grow it by at least 16 bytes a call. With --null-answer, the library
// answers null, as on an exhausted heap, and every call must raise OutOfMemoryException
// instead, and free nothing.
using System;
using System.Runtime.InteropServices;

static class ReleaseTest
{
    [StructLayout(LayoutKind.Sequential)]
    struct MallInfo2
    {
        public UIntPtr arena, ordblks, smblks, hblks, hblkhd, usmblks, fsmblks, uordblks, fordblks, keepcost;
    }

    [DllImport("libc.so.6")]
    static extern MallInfo2 mallinfo2();

    static long HeapInUse()
    {
        MallInfo2 info = mallinfo2();
        return (long)info.uordblks.ToUInt64() + (long)info.hblkhd.ToUInt64();
    }

    static int NullAnswers()
    {
        const int calls = 100;
        int raised = 0;
        for (int i = 0; i < calls; ++i)
        {
            try
            {
                Qor.Call("wait=0");
            }
            catch (OutOfMemoryException)
            {
                ++raised;
            }
        }
        bool ok = raised == calls;
        Console.WriteLine("{0}: {1} of {2} null answers raised OutOfMemoryException", ok ? "ok" : "FAILED", raised, calls);
        Console.WriteLine("{0} passed, {1} failed", ok ? 1 : 0, ok ? 0 : 1);
        return ok ? 0 : 1;
    }

    static int Main(string[] args)
    {
        if (args.Length == 1 && args[0] == "--null-answer") return NullAnswers();
        const int calls = 20000;
        int failures = 0;
        for (int i = 0; i < 1000; ++i) Qor.Call("wait=0");
        long before = HeapInUse();
        for (int i = 0; i < calls; ++i)
        {
            int rule = i % Rules.Commands.Length;
            if (Qor.Call(Rules.Commands[rule]) != Rules.Answers[rule]) ++failures;
        }
        long growth = HeapInUse() - before;
        bool answersOk = failures == 0;
        bool released = growth < calls;
        Console.WriteLine("{0}: {1} answers as expected", answersOk ? "ok" : "FAILED", calls - failures);
        Console.WriteLine("{0}: C heap grew by {1} bytes over {2} calls", released ? "ok" : "FAILED", growth, calls);
        int passed = (answersOk ? 1 : 0) + (released ? 1 : 0);
        Console.WriteLine("{0} passed, {1} failed", passed, 2 - passed);
        return passed == 2 ? 0 : 1;
    }
}
