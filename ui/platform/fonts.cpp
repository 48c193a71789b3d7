#include "ui/platform/fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace qwd {

namespace {

// Japanese families whose full-width characters are exactly two half-width
// columns, best first.
const QStringList& StandInFamilies() {
    static const QStringList families = {
        "IPAMincho",         "IPAexMincho", "IPAGothic",   "IPAexGothic", "Noto Sans Mono CJK JP",
        "Noto Serif CJK JP", "VL Gothic",   "TakaoMincho", "TakaoGothic",
    };
    return families;
}

QString InstalledFamily(const QString& name) {
    if (name.isEmpty()) {
        return {};
    }
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families) {
        if (family.compare(name, Qt::CaseInsensitive) == 0) {
            return family;
        }
    }
    return {};
}

QString StandIn() {
    for (const QString& candidate : StandInFamilies()) {
        const QString installed = InstalledFamily(candidate);
        if (!installed.isEmpty()) {
            return installed;
        }
    }
    // Any fixed-pitch family that can write Japanese, then any Japanese one.
    const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
    for (const QString& family : japanese) {
        if (QFontDatabase::isFixedPitch(family)) {
            return family;
        }
    }
    if (!japanese.isEmpty()) {
        return japanese.front();
    }
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

}  // namespace

QString ResolveFontFamily(const QString& storedName) {
    const QString installed = InstalledFamily(storedName);
    if (!installed.isEmpty()) {
        return installed;
    }
    static const QString standIn = StandIn();
    return standIn;
}

QFont MakeFont(const QString& storedName, double pointSize, bool bold) {
    QFont font(ResolveFontFamily(storedName));
    font.setStyleHint(QFont::TypeWriter, QFont::PreferMatch);
    font.setPointSizeF(pointSize > 0 ? pointSize : 12.0);
    font.setBold(bold);
    return font;
}

QFont DesignTextFont() {
    return MakeFont(QStringLiteral("ＭＳ 明朝"), 12.0, false);
}

}  // namespace qwd
