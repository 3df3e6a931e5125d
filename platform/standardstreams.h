#pragma once

// Makes standard input, output and error safe for the program to use, whatever state the
// program was started with; to be called first thing in main(), before anything opens a file
// or a connection to the window system.
//
// A program inherits descriptors 0 to 2 from whoever starts it, and they may be closed
// (`orvane 2>&-`): the next file opened, the connection to the X server, would then take the
// descriptor of standard error, and the failure line would be written into that connection
// instead, which then hangs with no message box. Each closed one is opened on the null device,
// where what is written goes nowhere. Standard error may also be a pipe whose reader has gone:
// writing the failure line would then raise SIGPIPE, whose default is to end the program
// before its message box shows, so the program ignores SIGPIPE and such a write just fails.
void PrepareStandardStreams();
