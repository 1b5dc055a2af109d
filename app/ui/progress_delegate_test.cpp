/*
 * Installs a style that writes down each call before passing it on to Fusion, lets the delegate
 * paint one cell into an image, and compares the recorded calls instead of pixels. A progress cell
 * must give one CE_ProgressBar and two texts, and any cell painted the default way one
 * CE_ItemViewItem. The fixture's model has one row, with a name in column 0 and the progress data
 * in column 1.
 */
#include "app/ui/progress_delegate.h"

#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QStyleOptionProgressBar>
#include <QStyleOptionViewItem>

namespace marquelle::app::ui {
namespace {

// Records what the delegate asks the application style to draw.
class RecordingStyle : public QProxyStyle {
public:
  // Copies of the option's values, since the option itself lives only as long as the draw call.
  // The bar fields keep these defaults for controls that are not progress bars.
  struct Control {
    ControlElement element = CE_PushButton;
    int minimum = 0, maximum = 0, progress = 0;
    QString text;
    bool textVisible = false;
    bool horizontal = false;
    QRect rect;
    const QWidget* widget = nullptr;
  };
  struct ItemText {
    QRect rect;
    int alignment;
    bool enabled;
    QString text;
    QPalette::ColorRole role;
  };

  // The proxy takes ownership of the Fusion style it wraps.
  RecordingStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    Control control;
    control.element = element;
    control.rect = option->rect;
    control.widget = widget;
    // The cast gives null for an option of another type, which is then recorded with its rectangle
    // and widget only.
    if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option)) {
      control.minimum = bar->minimum;
      control.maximum = bar->maximum;
      control.progress = bar->progress;
      control.text = bar->text;
      control.textVisible = bar->textVisible;
      control.horizontal = bar->state & State_Horizontal;
    }
    // Recorded before it is forwarded: the base style draws the parts of a control through the
    // proxy too, and those calls must come after the delegate's own for front() to be the bar.
    mControls.push_back(control);
    QProxyStyle::drawControl(element, option, painter, widget);
  }

  void drawItemText(QPainter* painter, const QRect& rect, int alignment, const QPalette& palette,
                    bool enabled, const QString& text, QPalette::ColorRole role) const override {
    mTexts.push_back(ItemText{rect, alignment, enabled, text, role});
    QProxyStyle::drawItemText(painter, rect, alignment, palette, enabled, text, role);
  }

  // Counts one kind of element, because the total also includes the parts that the base style
  // draws for itself.
  int count(ControlElement element) const {
    int n = 0;
    for (const Control& control : mControls) n += control.element == element;
    return n;
  }

  // Mutable because the style's drawing functions are const.
  mutable std::vector<Control> mControls;
  mutable std::vector<ItemText> mTexts;
};

class ProgressDelegateTest : public ::testing::Test {
protected:
  void SetUp() override {
    mStyle = new RecordingStyle;
    // Must happen before painting, as the delegate asks QApplication for its style at each call.
    QApplication::setStyle(mStyle);  // the application owns it from here
    mModel.setRowCount(1);
    // The cells have to exist before setData, which needs a valid index.
    mModel.setColumnCount(2);
    mModel.setData(mModel.index(0, 0), "Clip");
  }
  // Setting another style deletes the recording one, so mStyle must not be used after this.
  void TearDown() override { QApplication::setStyle(QStyleFactory::create("Fusion")); }

  // Paints cell (0, column) of a 120 x 20 cell at (10, 5) with a delegate for column 1.
  void paint(int column) {
    ProgressDelegate delegate(1, nullptr);
    QImage image(200, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = kCell;
    option.state = QStyle::State_Enabled;
    delegate.paint(&painter, option, mModel.index(0, column));
  }

  // Stores the [text, percent] list in the column that the delegate of paint() draws.
  void setProgress(const QString& text, int percent) {
    mModel.setData(mModel.index(0, 1), QVariantList{text, percent});
  }

  const QRect kCell{10, 5, 120, 20};
  QStandardItemModel mModel;
  RecordingStyle* mStyle = nullptr;
};

TEST_F(ProgressDelegateTest, ProgressCellDrawsBarThenMiddleElidedTextLeftOfThePercent) {
  const QString text = "Analysing Camera of a clip whose name is far too long for the cell";
  setProgress(text, 42);
  paint(1);

  ASSERT_EQ(mStyle->count(QStyle::CE_ProgressBar), 1);
  EXPECT_EQ(mStyle->count(QStyle::CE_ItemViewItem), 0);
  // The first record is the delegate's own call; parts of the bar drawn by Fusion follow it.
  const RecordingStyle::Control& bar = mStyle->mControls.front();
  EXPECT_EQ(bar.element, QStyle::CE_ProgressBar);
  EXPECT_EQ(bar.minimum, 0);
  EXPECT_EQ(bar.maximum, 100);
  EXPECT_EQ(bar.progress, 42);
  // The style would centre its own text over the command's.
  EXPECT_FALSE(bar.textVisible);
  EXPECT_TRUE(bar.horizontal);
  EXPECT_EQ(bar.rect, kCell);
  EXPECT_EQ(bar.widget, nullptr);

  // The percent in the room kept for it, beside the command's text, which is last.
  ASSERT_EQ(2u, mStyle->mTexts.size());
  const RecordingStyle::ItemText& percent = mStyle->mTexts.front();
  EXPECT_EQ(percent.text, "42%");
  // The cell's right edge is 10 + 120 - 1 = 129, so the percent starts at 129 - 47 = 82 and is 48
  // wide.
  EXPECT_EQ(percent.rect, QRect(kCell.right() - 47, kCell.y(), 48, kCell.height()));
  const RecordingStyle::ItemText& label = mStyle->mTexts.back();
  // The remaining 120 - 48 = 72 pixels, which end at 81.
  const QRect textRect(kCell.x(), kCell.y(), kCell.width() - 48, kCell.height());
  EXPECT_FALSE(label.rect.intersects(percent.rect));
  EXPECT_EQ(label.rect, textRect);
  EXPECT_EQ(label.alignment, int(Qt::AlignCenter));
  EXPECT_TRUE(label.enabled);
  EXPECT_EQ(label.role, QPalette::NoRole);
  const QString expected =
      QFontMetrics(QApplication::font()).elidedText(text, Qt::ElideMiddle, textRect.width());
  EXPECT_EQ(label.text, expected);
  // Makes sure the text really was too long; otherwise the comparison above would hold without any
  // eliding.
  EXPECT_NE(label.text, text);
  // U+2026 is the ellipsis; with the start of the text still in front of it, the cut was not made
  // at the left.
  EXPECT_TRUE(label.text.contains(QChar(0x2026))) << label.text.toStdString();
  EXPECT_TRUE(label.text.startsWith("An")) << label.text.toStdString();
}

TEST_F(ProgressDelegateTest, ShortTextIsDrawnWhole) {
  // Zero is the lower end of the range and still gets a bar, unlike the -1 of the next test.
  setProgress("Job", 0);
  paint(1);
  ASSERT_EQ(mStyle->count(QStyle::CE_ProgressBar), 1);
  EXPECT_EQ(mStyle->mControls.front().progress, 0);
  ASSERT_EQ(2u, mStyle->mTexts.size());
  EXPECT_EQ(mStyle->mTexts.front().text, "0%");
  EXPECT_EQ(mStyle->mTexts.back().text, "Job");
}

TEST_F(ProgressDelegateTest, OtherCellsGetTheDefaultPainting) {
  struct Case {
    const char* what;
    int column;
    QVariant data;
  };
  // 101 and -1 lie just outside the range. The last row holds a valid list, but in column 0, which
  // is not the delegate's column.
  const Case cases[] = {
      {"percent above 100", 1, QVariantList{"Analysing Camera", 101}},
      {"negative percent", 1, QVariantList{"Analysing Camera", -1}},
      {"nothing running", 1, QVariant()},
      {"a plain text", 1, QVariant("Analysing Camera")},
      {"the name column", 0, QVariantList{"Analysing Camera", 42}},
  };
  for (const Case& c : cases) {
    // The style is shared by all cases, so old records would spoil the counts.
    mStyle->mControls.clear();
    mStyle->mTexts.clear();
    mModel.setData(mModel.index(0, c.column), c.data);
    paint(c.column);
    EXPECT_EQ(mStyle->count(QStyle::CE_ProgressBar), 0) << c.what;
    EXPECT_EQ(mStyle->count(QStyle::CE_ItemViewItem), 1) << c.what;
  }
}

TEST_F(ProgressDelegateTest, NoProgressColumnNeverPaintsABar) {
  setProgress("Analysing Camera", 42);
  // Built here because paint() always uses column 1. The cell holds a valid list, so only the
  // column -1, which no valid index has, can prevent the bar.
  ProgressDelegate delegate(-1, nullptr);
  QImage image(200, 40, QImage::Format_ARGB32);
  QPainter painter(&image);
  QStyleOptionViewItem option;
  option.rect = kCell;
  delegate.paint(&painter, option, mModel.index(0, 1));
  EXPECT_EQ(mStyle->count(QStyle::CE_ProgressBar), 0);
  EXPECT_EQ(mStyle->count(QStyle::CE_ItemViewItem), 1);
}

}  // namespace
}  // namespace marquelle::app::ui
