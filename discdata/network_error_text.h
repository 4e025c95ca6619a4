#pragma once
// The socket layer's error texts as the user reads them: in the interface language.
#include <QString>

// The text of a Windows Sockets error number (ASocketErrorDesc's, translated).
QString NetworkErrorText(int error);
