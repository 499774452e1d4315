#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace sorvane {

// Opens a file or a page with the program the desktop has for it. When
// nothing could open it (no opener installed, none for that kind of file),
// `failed` gets the opener's own words, or empty text; it may be called
// after this returns.
void OpenWithDesktop(const QUrl &url, std::function<void(const QString &words)> failed);

} // namespace sorvane
