/*
 * Builds the modeless about box. It is a fixed-size dialog whose upper part is a painted picture
 * carrying the caption, a subtitle and a description ending in the version, crossed by a two-line
 * etched rule, with an OK button in the strip below. The box deletes itself once closed, so the
 * main window holds it through a guarded pointer and builds a fresh one on the next "About".
 */
#include "console/windows/frm_about.h"

#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "common/qt_place.h"

namespace qor::console {
namespace {

// Sizes are in twips and go through Twips at each use; the picture stops 705 twips above the
// bottom, which leaves the strip where OK stands (top 6120, height 375, ending at 6495).
constexpr int kWidth = 9315;
constexpr int kHeight = 6615;
constexpr int kPictureHeight = 5910;

// The picture over the top of the box: the program's names on a dark field.
QPixmap Picture() {
  QPixmap picture(Twips(kWidth), Twips(kPictureHeight));
  QPainter painter(&picture);
  // The gradient runs from the top edge to the bottom edge over the picture's whole height.
  QLinearGradient field(0, 0, 0, picture.height());
  field.setColorAt(0, QColor(0x1f, 0x3a, 0x5f));
  field.setColorAt(1, QColor(0x0b, 0x16, 0x26));
  painter.fillRect(picture.rect(), field);
  painter.setPen(Qt::white);
  QFont title = painter.font();
  title.setPointSize(20);
  title.setBold(true);
  painter.setFont(title);
  // Text that does not fit its rectangle is clipped by drawText, so a longer caption loses its end
  // rather than running into the subtitle.
  painter.drawText(QRect(Twips(240), Twips(600), Twips(8800), Twips(900)),
                   Qt::AlignLeft | Qt::AlignVCenter, kAboutCaption);
  QFont text = painter.font();
  text.setPointSize(11);
  text.setBold(false);
  painter.setFont(text);
  painter.setPen(QColor(0xd8, 0xe2, 0xee));
  painter.drawText(QRect(Twips(240), Twips(1500), Twips(8800), Twips(600)),
                   Qt::AlignLeft | Qt::AlignVCenter, "Server Application Console");
  // "Version " QOR_VERSION is joined by the compiler, so QOR_VERSION has to be a string literal.
  painter.drawText(QRect(Twips(240), Twips(2900), Twips(8800), Twips(2400)),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   "QOR sync keeps the scheduler's local database filled from the Tarvik ERP: "
                   "seventeen tables, copied in full or by their changes, each by a worker "
                   "that this console starts on its timer or at once.\n\n"
                   "Version " QOR_VERSION);
  return picture;
}

// A line of the etched rule: two pixels high, from `left` to `right` twips at `top`.
void Rule(QWidget* parent, const char* name, int left, int right, int top, const QColor& color) {
  auto* line = new QFrame(parent);
  line->setObjectName(name);
  // The width is the difference of the two converted ends; the height is a fixed two pixels, not
  // twips.
  line->setGeometry(Twips(left), Twips(top), Twips(right) - Twips(left), 2);
  // Without the background fill the palette colour would never be painted, and the line would not
  // show.
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, color);
  line->setPalette(palette);
}

}  // namespace

frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("frmAbout");
  setWindowTitle(kAboutCaption);
  setFixedSize(Twips(kWidth), Twips(kHeight));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* picture = Place(new QLabel(this), "picAbout", 0, 0, kWidth, kPictureHeight);
  picture->setPixmap(Picture());
  // The etched rule: the white line under the grey one, drawn over the picture.
  Rule(this, "Line2", 105, 5654, 2460, Qt::white);
  Rule(this, "Line1", 90, 5654, 2445, QColor(0x80, 0x80, 0x80));
  auto* ok = Place(new QPushButton("OK", this), "cmdOK", 4200, 6120, 975, 375);
  // Enter presses OK.
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] {
    // Closing deletes the box through WA_DeleteOnClose, which clears the main window's pointer to
    // it.
    hide();
    close();
  });
}

}  // namespace qor::console
