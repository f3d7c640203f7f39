#include "window/about_window.h"

#include "window/texts.h"

#include "window/picture_box.h"
#include "window/window_font.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace vexlo {
namespace {

constexpr int ClientWidth = 142;
constexpr int ClientHeight = 186;
// The contents were laid out 142 pixels wide, too narrow for the title bar a window manager draws
// (its icon, the title and the close button: "About" came out as "A...ut"). The window is widened
// to leave the title this much beside it, and the contents stay in its middle.
constexpr int TitleBarRoom = 150;
constexpr int MinimumWidth = 220;

int WindowWidth(const QString& title) {
    const int titleWidth =
        QFontMetrics(QFontDatabase::systemFont(QFontDatabase::TitleFont)).horizontalAdvance(title);
    return std::max({ClientWidth, MinimumWidth, titleWidth + TitleBarRoom});
}

} // namespace

TForm2::TForm2(QWidget* main) : QDialog(main) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QLatin1String(AboutWindowCaption));
    // A title and a close button: no room taken by buttons that cannot apply to a fixed-size box.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(WindowFont());
    const int width = WindowWidth(windowTitle());
    const int shift = (width - ClientWidth) / 2;
    setFixedSize(width, ClientHeight);
    setModal(true);

    auto* emblem = new PictureBox(QImage(QStringLiteral(":/artwork/emblem.png")), this);
    emblem->setObjectName(QStringLiteral("Image1"));
    emblem->setGeometry(shift + 20, 8, 100, 100);

    auto* name = new QLabel(QLatin1String(AboutProgramName), this);
    name->setObjectName(QStringLiteral("Label1"));
    name->setFont(TitleFont());
    name->setAlignment(Qt::AlignCenter);
    name->setGeometry(shift + 12, 114, 118, 16);

    auto* line = new QLabel(QLatin1String(AboutVersionPrefix) + QLatin1String(VEXLO_VERSION), this);
    line->setObjectName(QStringLiteral("Label2"));
    line->setAlignment(Qt::AlignCenter);
    line->setGeometry(0, 136, width, 13);

    auto* ok = new QPushButton(QLatin1String(AboutOkCaption), this);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setGeometry(shift + 32, 155, 75, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TForm2::showEvent(QShowEvent* event) {
    if (QWidget* main = parentWidget()) {
        QRect frame(QPoint(), frameGeometry().size());
        frame.moveCenter(main->window()->frameGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

} // namespace vexlo
