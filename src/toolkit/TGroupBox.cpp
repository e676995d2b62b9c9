#include "toolkit/TGroupBox.h"

namespace toolkit {

TGroupBox::TGroupBox(QWidget* parent) : QGroupBox(parent) { setFlat(false); }

} // namespace toolkit
