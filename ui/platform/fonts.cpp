#include "ui/platform/fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "core/text/feedback.h"

namespace qwd {

namespace {

// Japanese families whose full-width characters are exactly two half-width
// columns, best first. The names are fontconfig's Latin ones; a locale may
// list the same families under their Japanese names (IPA明朝), which Qt keeps
// as aliases.
const QStringList& StandInFamilies() {
    static const QStringList families = {
        "IPAMincho",         "IPAexMincho", "IPAGothic",   "IPAexGothic", "Noto Sans Mono CJK JP",
        "Noto Serif CJK JP", "VL Gothic",   "TakaoMincho", "TakaoGothic",
    };
    return families;
}

// The installed family a name stands for, in whatever language the name is
// given; empty when none is installed under that name.
QString InstalledFamily(const QString& name) {
    if (name.isEmpty() || !QFontDatabase::hasFamily(name)) {
        return {};
    }
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families) {
        if (family.compare(name, Qt::CaseInsensitive) == 0) {
            return family;
        }
    }
    // Known by another of its names: the font matcher resolves it.
    return QFontInfo(QFont(name)).family();
}

bool IsColumnFamily(const QString& family) {
    QFont font(family);
    font.setPointSizeF(12.0);
    font.setStyleStrategy(QFont::NoFontMerging);
    return IsColumnFont(font);
}

QString StandIn() {
    for (const QString& candidate : StandInFamilies()) {
        const QString installed = InstalledFamily(candidate);
        if (!installed.isEmpty() && IsColumnFamily(installed)) {
            return installed;
        }
    }
    // Any other Japanese family that keeps the columns; a proportional one
    // only when there is nothing else.
    const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
    for (const QString& family : japanese) {
        if (IsColumnFamily(family)) {
            return family;
        }
    }
    if (!japanese.isEmpty()) {
        return japanese.front();
    }
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

}  // namespace

bool IsColumnFont(const QFont& font) {
    const QFontMetricsF m(font);
    const qreal column = m.horizontalAdvance(QLatin1Char('0'));
    if (column <= 0 || !m.inFontUcs4(U'明')) {
        return false;
    }
    for (const QString& half : {QStringLiteral("i"), QStringLiteral("W"), QStringLiteral("ｱ")}) {
        if (qAbs(m.horizontalAdvance(half) - column) > 0.01) {
            return false;
        }
    }
    for (const QString& full : {QStringLiteral("明"), QStringLiteral("あ"), QStringLiteral("Ａ")}) {
        if (qAbs(m.horizontalAdvance(full) - 2 * column) > 0.01) {
            return false;
        }
    }
    return true;
}

bool HasJapaneseFamily() {
    const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
    return std::any_of(japanese.begin(), japanese.end(), [](const QString& family) {
        QFont font(family);
        font.setStyleStrategy(QFont::NoFontMerging);
        return QFontMetricsF(font).inFontUcs4(U'あ');
    });
}

bool ReportMissingJapaneseFont(Feedback& feedback, std::FILE* err) {
    if (HasJapaneseFamily()) {
        return false;
    }
    // In Latin letters: without the font, Japanese would show as boxes.
    static const char kText[] =
        "No Japanese font is installed, so Japanese text shows as empty boxes. "
        "Install one, for example with: apt-get install fonts-ipafont-mincho "
        "(or fonts-ipaexfont-mincho, fonts-noto-cjk).";
    std::fprintf(err, "qwd: %s\n", kText);
    feedback.Message(kText, Icon::Exclamation, "QWD", Buttons::Ok, Answer::Ok);
    return true;
}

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
