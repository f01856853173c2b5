// The user list's colours, read back from rows painted into an image.

#include "client/ui/userlistdelegate.h"
#include "client/ui/userrowpainter.h"

#include <QFontMetrics>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QStringEncoder>
#include <cmath>
#include <gtest/gtest.h>

using namespace parvane::ui;

namespace {

const QColor ListBackground = Qt::white;
const QColor Highlight(0x30, 0x60, 0xC0);

QImage blankRow() {
    return QImage(400, UserRowHeight, QImage::Format_RGB32);
}

// Text is antialiased, so a text pixel is a blend of the text colour over the background.
// Blend of fg over bg by t in [0, 1], or -1 when the pixel is no such blend.
double blendAmount(QRgb pixel, const QColor& bg, const QColor& fg) {
    const int p[] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
    const int b[] = {bg.red(), bg.green(), bg.blue()};
    const int f[] = {fg.red(), fg.green(), fg.blue()};
    double t = -1;
    for (int i = 0; i < 3; ++i) {
        if (b[i] == f[i]) {
            if (std::abs(p[i] - b[i]) > 3)
                return -1;
            continue;
        }
        const double channel = double(p[i] - b[i]) / (f[i] - b[i]);
        if (channel < -0.02 || channel > 1.02 || (t >= 0 && std::abs(channel - t) > 0.03))
            return -1;
        t = std::max(channel, 0.0);
    }
    return t < 0 ? 0 : t;
}

// Every pixel of columns [from, to) is a blend of fg over bg, and some pixel is (nearly) fg.
::testing::AssertionResult textIn(const QImage& image, int from, int to, const QColor& bg,
                                  const QColor& fg) {
    double strongest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = from; x < to; ++x) {
            const double t = blendAmount(image.pixel(x, y), bg, fg);
            if (t < 0)
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is #" << std::hex
                       << (image.pixel(x, y) & 0xFFFFFF) << ", not #" << (fg.rgb() & 0xFFFFFF)
                       << " over #" << (bg.rgb() & 0xFFFFFF);
            strongest = std::max(strongest, t);
        }
    }
    if (strongest < 0.8)
        return ::testing::AssertionFailure()
               << "no pixel in the colour #" << std::hex << (fg.rgb() & 0xFFFFFF);
    return ::testing::AssertionSuccess();
}

// Columns [from, to) hold only the background.
bool onlyBackground(const QImage& image, int from, int to, const QColor& bg) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = from; x < to; ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != (bg.rgb() & 0xFFFFFF))
                return false;
    return true;
}

QByteArrayList inCodePage(const QStringList& entries) {
    QByteArrayList result;
    for (const QString& entry : entries) {
        QStringEncoder encoder("windows-1251");
        result.append(encoder(entry));
    }
    return result;
}

struct Row {
    const char* name;
    QStringList list;
    QByteArray nickname;
    QString entry;
    bool selected;
    QColor expectedName;
};

class UserRowColours : public ::testing::TestWithParam<Row> {};

TEST_P(UserRowColours, NameOverSilverHostWithBackgroundBehindTheTextOnly) {
    const Row& row = GetParam();
    QImage image = blankRow();
    image.fill(ListBackground);
    {
        QPainter painter(&image);
        const QColor textBackground = row.selected ? Highlight : ListBackground;
        paintUserRow(painter, QPoint(0, 0), row.entry,
                     ownDomain(inCodePage(row.list), row.nickname), row.selected, textBackground);
    }
    const QFontMetrics metrics(userListFont());
    const QString name = row.entry.section(QStringLiteral(" ("), 0, 0);
    const int nameEnd = metrics.horizontalAdvance(name);
    const int entryEnd = metrics.horizontalAdvance(row.entry);
    const QColor background = row.selected ? Highlight : ListBackground;
    // The text cells; below them the row keeps the list background.
    const QImage cells = image.copy(0, 0, image.width(), metrics.height());
    EXPECT_TRUE(onlyBackground(
        image.copy(0, metrics.height(), image.width(), UserRowHeight - metrics.height()), 0,
        image.width(), ListBackground));

    EXPECT_TRUE(textIn(cells, 0, nameEnd - 1, background, row.expectedName));
    if (name != row.entry) {
        const int hostStart = metrics.horizontalAdvance(name + QStringLiteral(" ("));
        EXPECT_TRUE(textIn(cells, hostStart, entryEnd - 1, background, UserHostColour));
    }
    EXPECT_TRUE(onlyBackground(image, entryEnd + 1, image.width(), ListBackground));
}

const QStringList TwoDomains{
    QStringLiteral("Me (pc1.corp.local)"), QStringLiteral("Peer (pc2.corp.local)"),
    QStringLiteral("Far (pc9.branch.local)"), QStringLiteral("Case (pc3.CORP.local)")};

INSTANTIATE_TEST_SUITE_P(
    Rows, UserRowColours,
    ::testing::Values(
        Row{"OwnDomain", TwoDomains, "Me", QStringLiteral("Peer (pc2.corp.local)"), false,
            UserNameColour},
        Row{"OwnEntry", TwoDomains, "Me", QStringLiteral("Me (pc1.corp.local)"), false,
            UserNameColour},
        Row{"OtherDomain", TwoDomains, "Me", QStringLiteral("Far (pc9.branch.local)"), false,
            OtherDomainNameColour},
        Row{"DomainDiffersInCase", TwoDomains, "Me", QStringLiteral("Case (pc3.CORP.local)"), false,
            OtherDomainNameColour},
        Row{"SelectedOtherDomain", TwoDomains, "Me", QStringLiteral("Far (pc9.branch.local)"), true,
            SelectedNameColour},
        Row{"SelectedOwnDomain", TwoDomains, "Me", QStringLiteral("Peer (pc2.corp.local)"), true,
            SelectedNameColour},
        Row{"NoOwnEntry", TwoDomains, "Nobody", QStringLiteral("Peer (pc2.corp.local)"), false,
            OtherDomainNameColour},
        // The last entry with the own nickname decides the own domain.
        Row{"LastOwnEntryCounts",
            {QStringLiteral("Me (a.one)"), QStringLiteral("Me (b.two)")},
            "Me",
            QStringLiteral("X (c.two)"),
            false,
            UserNameColour},
        // Without dots each host is its own domain.
        Row{"SameHostWithoutDomain",
            {QStringLiteral("Me (pc1)"), QStringLiteral("Other (pc1)")},
            "Me",
            QStringLiteral("Other (pc1)"),
            false,
            UserNameColour},
        Row{"OtherHostWithoutDomain",
            {QStringLiteral("Me (pc1)"), QStringLiteral("Other (pc2)")},
            "Me",
            QStringLiteral("Other (pc2)"),
            false,
            OtherDomainNameColour},
        // No " (": the whole entry is the name; its domain is empty.
        Row{"EntryWithoutHost", TwoDomains, "Me", QStringLiteral("Solo"), false,
            OtherDomainNameColour},
        Row{"EntryWithoutHostNoOwnEntry", {}, "Me", QStringLiteral("Solo"), false, UserNameColour},
        Row{"Cyrillic",
            {QStringLiteral("Я (pc1.домен)"), QStringLiteral("Он (pc2.домен)")},
            inCodePage({QStringLiteral("Я")}).first(),
            QStringLiteral("Он (pc2.домен)"),
            false,
            UserNameColour}),
    [](const auto& info) { return std::string(info.param.name); });

// The delegate paints with the list's palette and state, asks for the own domain and draws
// the focus frame last; rows are 16 px high.
TEST(UserListDelegate, PaintsTheListsRowsWithItsHighlightAndFocus) {
    int asked = 0;
    UserListDelegate delegate([&] {
        ++asked;
        return QByteArray("corp");
    });
    QListWidget list;
    list.addItems({QStringLiteral("Peer (pc2.corp)"), QStringLiteral("Far (pc9.else)")});
    list.setItemDelegate(&delegate);
    EXPECT_EQ(list.sizeHintForRow(0), UserRowHeight);

    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.palette.setColor(QPalette::Base, ListBackground);
    option.palette.setColor(QPalette::Highlight, Highlight);
    option.rect = QRect(0, 0, 400, UserRowHeight);
    option.state = QStyle::State_Enabled | QStyle::State_Selected | QStyle::State_HasFocus;
    option.widget = &list;

    QImage image = blankRow();
    image.fill(ListBackground);
    {
        QPainter painter(&image);
        delegate.paint(&painter, option, list.model()->index(1, 0));
    }
    EXPECT_EQ(asked, 1);
    const QFontMetrics metrics(userListFont());
    const int nameEnd = metrics.horizontalAdvance(QStringLiteral("Far"));
    const int entryEnd = metrics.horizontalAdvance(QStringLiteral("Far (pc9.else)"));
    // Inside the focus frame: the white name on the highlight colour, nothing else.
    QImage inner = image.copy(0, 2, image.width(), UserRowHeight - 4);
    EXPECT_TRUE(textIn(inner, 2, nameEnd - 1, Highlight, SelectedNameColour));
    // Beyond the text the row keeps the list background, but for the focus frame around it.
    EXPECT_TRUE(onlyBackground(inner, entryEnd + 1, inner.width() - 3, ListBackground));
    EXPECT_FALSE(onlyBackground(image, entryEnd + 1, image.width(), ListBackground));
}

} // namespace
