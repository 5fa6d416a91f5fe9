#pragma once
// UTF-8 std::string to and from QString for the configuration windows.

#include <QString>
#include <string>

namespace tarvel::config::text {
inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string Str(const QString& s) { return s.toStdString(); }
}  // namespace tarvel::config::text
