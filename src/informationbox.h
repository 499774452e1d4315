#pragma once

class QWidget;

namespace sorvane {

struct AppFiles;

// Shows the program's own information in a box that does not wait: its
// version, the converter it uses and that converter's version (filled in once
// the converter has answered), where the settings and presets live, and the
// licence.
void ShowInformation(QWidget *parent, const AppFiles &files);

} // namespace sorvane
