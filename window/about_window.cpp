#include "window/about_window.h"

#include "window/texts.h"

#include "window/picture_box.h"
#include "window/window_font.h"

#include <QLabel>
#include <QPushButton>

namespace vexlo {
namespace {

constexpr int ClientWidth = 142;
constexpr int ClientHeight = 186;

} // namespace

TForm2::TForm2(QWidget* main) : QDialog(main) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QLatin1String(AboutWindowCaption));
    setFont(WindowFont());
    setFixedSize(ClientWidth, ClientHeight);
    setModal(true);

    auto* emblem = new PictureBox(QImage(QStringLiteral(":/artwork/emblem.png")), this);
    emblem->setObjectName(QStringLiteral("Image1"));
    emblem->setGeometry(20, 8, 100, 100);

    auto* name = new QLabel(QLatin1String(AboutProgramName), this);
    name->setObjectName(QStringLiteral("Label1"));
    name->setFont(TitleFont());
    name->setAlignment(Qt::AlignCenter);
    name->setGeometry(12, 114, 118, 16);

    auto* line = new QLabel(QLatin1String(AboutVersionPrefix) + QLatin1String(VEXLO_VERSION), this);
    line->setObjectName(QStringLiteral("Label2"));
    line->setAlignment(Qt::AlignCenter);
    line->setGeometry(0, 136, ClientWidth, 13);

    auto* ok = new QPushButton(QLatin1String(AboutOkCaption), this);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setGeometry(32, 155, 75, 25);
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
