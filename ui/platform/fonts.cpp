/*
 * Turns stored font names into usable fonts and shrinks text to the room a widget really has.
 * MakeFont resolves the family first, falling back to an installed Japanese one, and then sets
 * size and weight. FitButtonCaption measures the button, lets FontToFit reduce the font and elides
 * what is still too wide. The font database and the styles need a running QGuiApplication.
 */
#include "ui/platform/fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>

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

// Matches without regard to case but returns the database's own spelling; an empty result means
// not installed.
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
    // Searched once, at the first name that is not installed, and then kept for the whole run;
    // fonts installed later do not change it.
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

QFont FontToFit(const QFont& font, const QString& text, int width, double minPointSize) {
    QFont f(font);
    // A font sized in pixels reports a point size of -1, so shrinking then counts down from 9.
    double size = f.pointSizeF() > 0 ? f.pointSizeF() : 9.0;
    // The size is tested before each step and never goes below the minimum: from 9 with a minimum
    // of 7 it tries 9, 8.5, 8, 7.5 and 7. The text may still be too wide at the end, so callers
    // must check.
    while (size - 0.5 >= minPointSize && QFontMetrics(f).horizontalAdvance(text) > width) {
        size -= 0.5;
        f.setPointSizeF(size);
    }
    return f;
}

int ButtonTextRoom(const QPushButton* button) {
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.rect = button->rect();
    const QRect contents =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
    return contents.width() - 2;
}

int LineEditTextRoom(const QLineEdit* edit) {
    // The edit's own frame and its fixed inner margin of two pixels a side.
    const int frame = edit->hasFrame()
                          ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit)
                          : 0;
    const QMargins m = edit->textMargins();
    // For example, a width of 100 with a frame of 2 and no text margins leaves 100 - 4 - 4 - 1 =
    // 91.
    return edit->width() - 2 * frame - 4 - m.left() - m.right() - 1;
}

void FitButtonCaption(QPushButton* button, const QString& caption, const QFont& base) {
    // Below seven points a Japanese caption is no longer readable.
    constexpr double kMinPointSize = 7.0;
    // The room comes from the button's present size, so the caption has to be fitted again after a
    // resize.
    const int room = ButtonTextRoom(button);
    const QFont f = FontToFit(base, caption, room, kMinPointSize);
    button->setFont(f);
    QString shown = caption;
    if (QFontMetrics(f).horizontalAdvance(caption) > room) {
        shown = QFontMetrics(f).elidedText(caption, Qt::ElideRight, room);
        button->setToolTip(caption);
    } else {
        button->setToolTip(QString());
    }
    // A single ampersand would become a mnemonic mark. Doubling comes after measuring and eliding,
    // so that the widths are those of the text as seen.
    button->setText(shown.replace(QLatin1Char('&'), QStringLiteral("&&")));
}

}  // namespace qwd
