// The tool's window icon, drawn at the sizes window managers and task bars ask for.
#pragma once

#include <QIcon>

namespace lp {

QIcon AppIcon();

}  // namespace lp
