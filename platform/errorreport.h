#pragma once

class QString;

// Reports an error that ends the program: the message goes to standard error, then into a
// message box, and the call returns once the user has dismissed the box.
void ReportFatalError(const QString &message);
