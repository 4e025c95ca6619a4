#pragma once
// Texts the libraries raise in English (the picture readers and classes, the file helpers) and
// the names of the picture formats, in the interface language. Each such text is built from the
// English of a numbered string; it reads as that string of the language, with the pieces that
// filled it in (a file name, an error number, the reason beneath) put back, themselves
// translated the same way. A text of several lines is taken whole, else line by line.
#include <QString>

QString TranslateKnownText(const QString& text);
