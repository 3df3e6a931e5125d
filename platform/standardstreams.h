#pragma once

// Makes standard input, output and error safe for the program to use, whatever state it was
// started with; to be called first thing in main(), before anything opens a file or connects
// to the window system.
//
// A program inherits descriptors 0 to 2 from whoever starts it, and they may be closed
// (`orvane 2>&-`): the next descriptor opened, the connection to the X server, would then be
// standard error, and the failure line would go into that connection, leaving the program
// hanging with no message box. Each closed one is opened on the null device instead. Standard
// error may also be a pipe whose reader has gone: writing the failure line would then raise
// SIGPIPE, which by default ends the program before its message box shows, so the program
// ignores SIGPIPE, and such a write just fails.
void PrepareStandardStreams();
