/*
 * Builds a fixed-size window of labels, ruled lines, a credits browser and an OK button, and fills
 * it with translated text. A form object creates the widgets once and writes the translatable
 * texts, while the dialog writes the version and build texts over the form's placeholders. The
 * constructor and the language-change handler both run these two text steps in that order. The
 * build values come from preprocessor macros with fallbacks, so they are fixed at compile time.
 */
#include "app/about_dialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/help/maker_site.h"
#include "app/shell_resources.h"

#ifndef MARQUELLE_BUILD_NUMBER
// The build macros must expand to quoted string literals, the number included, because
// buildLabel() passes them to QStringLiteral; a bare 57 would not compile.
#define MARQUELLE_BUILD_NUMBER "0"
#endif
#ifndef MARQUELLE_REVISION
#define MARQUELLE_REVISION "unknown"
#endif
#ifndef MARQUELLE_BUILD_DATE
#define MARQUELLE_BUILD_DATE "unknown"
#endif

namespace marquelle::app {

// The dialog's form: its widgets, laid out once, and their texts, set again when the language
// changes.
class Ui_AboutDialog {
 public:
  // The pointers are unset until setupUi() runs. Each widget is a child of the dialog, which
  // deletes it, so this class frees nothing itself.
  QVBoxLayout* verticalLayout;
  QLabel* imageLabel;
  QLabel* versionLabel;
  QLabel* buildLabel;
  QFrame* line_2;
  QLabel* eulaLabel;
  QFrame* line;
  QLabel* label;
  QLabel* label_2;
  QTextBrowser* textBrowser;
  QDialogButtonBox* buttonBox;

  // Blocks enter the layout from top to bottom, so their order here is their order in the window.
  // The texts come last, since retranslateUi() dereferences the labels and the browser.
  void setupUi(QDialog* dialog) {
    if (dialog->objectName().isEmpty()) dialog->setObjectName(QStringLiteral("AboutDialog"));
    dialog->setFixedSize(384, 468);
    dialog->setSizeGripEnabled(false);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    imageLabel = new QLabel(dialog);
    imageLabel->setObjectName(QStringLiteral("imageLabel"));
    imageLabel->setTextFormat(Qt::RichText);
    imageLabel->setAlignment(Qt::AlignCenter);
    imageLabel->setOpenExternalLinks(true);
    verticalLayout->addWidget(imageLabel);

    versionLabel = new QLabel(dialog);
    versionLabel->setObjectName(QStringLiteral("versionLabel"));
    versionLabel->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(versionLabel);

    buildLabel = new QLabel(dialog);
    buildLabel->setObjectName(QStringLiteral("buildLabel"));
    // Starts from the label's own font, so the family is kept; the licence link below reuses this
    // font.
    QFont small = buildLabel->font();
    small.setPointSize(9);
    small.setBold(false);
    buildLabel->setFont(small);
    buildLabel->setAlignment(Qt::AlignCenter);
    buildLabel->setOpenExternalLinks(true);
    verticalLayout->addWidget(buildLabel);

    verticalLayout->addItem(new QSpacerItem(361, 13, QSizePolicy::Minimum, QSizePolicy::Expanding));
    line_2 = horizontalLine(dialog, "line_2");
    verticalLayout->addWidget(line_2);

    // Equal expanding spacers on both sides share the spare width and keep the link in the middle,
    // whatever the length of its translated text.
    auto* eulaRow = new QHBoxLayout();
    eulaRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    eulaLabel = new QLabel(dialog);
    eulaLabel->setObjectName(QStringLiteral("eulaLabel"));
    eulaLabel->setFont(small);
    eulaLabel->setTextFormat(Qt::RichText);
    eulaLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    eulaLabel->setOpenExternalLinks(true);
    eulaRow->addWidget(eulaLabel);
    eulaRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(eulaRow);

    line = horizontalLine(dialog, "line");
    verticalLayout->addWidget(line);
    verticalLayout->addItem(new QSpacerItem(361, 13, QSizePolicy::Minimum, QSizePolicy::Expanding));

    label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("label"));
    QFont heading = label->font();
    heading.setPointSize(12);
    heading.setUnderline(true);
    label->setFont(heading);
    label->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(label);

    label_2 = new QLabel(dialog);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(label_2);

    textBrowser = new QTextBrowser(dialog);
    textBrowser->setObjectName(QStringLiteral("textBrowser"));
    textBrowser->setFrameShape(QFrame::NoFrame);
    textBrowser->setLineWidth(0);
    textBrowser->setOpenExternalLinks(true);
    // The selector matches the object name set above, which keeps the transparent background off
    // the browser's child widgets; renaming one without the other loses the transparency.
    textBrowser->setStyleSheet(
        QStringLiteral("QTextBrowser#textBrowser { background-color: rgba(0, 0, 0, 0) }"));
    verticalLayout->addWidget(textBrowser);

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok);
    verticalLayout->addWidget(buttonBox);

    retranslateUi(dialog);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  }

  // Can be called again after setupUi(), as it replaces texts and creates no widgets. Strings go
  // through AboutDialog::tr() because this class is no QObject, and that files them under the
  // dialog's translation context.
  void retranslateUi(QDialog* dialog) {
    const QString site = QString::fromLatin1(help::kMakerSiteAddress);
    dialog->setWindowTitle(AboutDialog::tr("About Marquelle"));
    imageLabel->setText(QStringLiteral("<a href=\"%1\"><img src=\":/images/marquellelogo360.jpg\"/></a>")
                            .arg(site));
    // Placeholders: setTexts() has to follow each call of this method, or the window would show
    // these two bare words.
    versionLabel->setText(AboutDialog::tr("version"));
    buildLabel->setText(AboutDialog::tr("build"));
    eulaLabel->setText(AboutDialog::tr("View the <a href=\"%1/eula.html\">End User Licence Agreement</a>")
                           .arg(site));
    label->setText(AboutDialog::tr("Credits"));
    label_2->setText(AboutDialog::tr("This software uses libraries from:"));
    // The licences are those of the Debian packages the program is built with: Qt 6 under the
    // LGPLv3, FFmpeg 5.1 built with its GPL parts (so GPLv2 or later), OpenSceneGraph under its
    // own OSGPL and FreeType under its FreeType licence.
    const char* paragraph = "<p align=\"center\" style=\"font-size:9pt\">%1</p>";
    // Each paragraph's %1 is filled before the pieces are joined; a single arg() on the joined
    // text would put the same credit into all four.
    textBrowser->setHtml(
        QString::fromLatin1(paragraph)
            .arg(AboutDialog::tr("<a href=\"https://www.qt.io\">Qt</a> under the "
                                 "<a href=\"https://www.gnu.org/licenses/lgpl-3.0.html\">LGPLv3</a>")) +
        QString::fromLatin1(paragraph)
            .arg(AboutDialog::tr("<a href=\"https://www.openscenegraph.com\">OpenSceneGraph</a> project "
                                 "under the <a href=\"https://www.openscenegraph.com/index.php/about/licensing\">"
                                 "OpenSceneGraph license</a>")) +
        QString::fromLatin1(paragraph)
            .arg(AboutDialog::tr("<a href=\"https://ffmpeg.org\">FFmpeg</a> project under the "
                                 "<a href=\"https://www.gnu.org/licenses/old-licenses/gpl-2.0.html\">GPLv2+</a>")) +
        QString::fromLatin1(paragraph)
            .arg(AboutDialog::tr("<a href=\"https://freetype.org\">FreeType</a> under the "
                                 "<a href=\"https://freetype.org/license.html\">FreeType license</a>")));
  }

 private:
  static QFrame* horizontalLine(QWidget* parent, const char* name) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::HLine);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
  }
};

// The flags name a window type of their own, so QDialog does not add Qt::Dialog. The resources are
// initialised before setupUi(), whose label text refers to a picture under the :/ prefix.
AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      mUi(new Ui_AboutDialog) {
  initShellResources();
  mUi->setupUi(this);
  setTexts();
}

// Frees just the struct of pointers; the widgets go with the QWidget base destructor. It is
// defined here because deleting the form needs its complete type, which the header only
// forward-declares.
AboutDialog::~AboutDialog() { delete mUi; }

QString AboutDialog::version() { return QStringLiteral("1.0.12"); }

QString AboutDialog::buildLabel() {
  // The three-argument arg() fills the markers in one pass, so a % sequence inside a value is not
  // expanded again. With the fallbacks the result is "Build number 0: unknown created on unknown".
  return tr("Build number %1: %2 created on %3")
      .arg(QStringLiteral(MARQUELLE_BUILD_NUMBER), QStringLiteral(MARQUELLE_REVISION),
           QStringLiteral(MARQUELLE_BUILD_DATE));
}

void AboutDialog::setTexts() {
  mUi->versionLabel->setText(tr("Version: ") + version());
  mUi->buildLabel->setText(buildLabel());
}

void AboutDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    mUi->retranslateUi(this);
    setTexts();
  }
}

}  // namespace marquelle::app
