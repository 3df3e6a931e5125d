#pragma once

class QString;

// Reports an error that ends the program: the message goes to standard error, then into a
// message box, and the call returns once the user has dismissed the box. On a platform that
// shows windows to no one there is no box, and the call returns at once.
void ReportFatalError(const QString &message);
