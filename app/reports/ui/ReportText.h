#pragma once
// UTF-8 texts of the report windows as Qt texts.

#include <QString>
#include <string>

namespace tarvel::reports {
inline QString ToQ(const std::string& s) { return QString::fromStdString(s); }
}  // namespace tarvel::reports
