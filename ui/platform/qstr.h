#pragma once
// UTF-8 std::string (core) <-> QString (UI).

#include <QString>
#include <string>

namespace qwd {

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string S(const QString& s) {
    return s.toStdString();
}

}  // namespace qwd
