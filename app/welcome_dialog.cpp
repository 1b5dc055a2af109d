/*
 * Builds the start-up window in code and ties its buttons to web pages, to the main window's help
 * and to the stored start-up choice. The constructor makes the widgets through Ui_WelcomeDialog,
 * loads the choice into the check box and then connects the four buttons. The three web handlers
 * each form a host and path that openPage hands to the desktop, and they leave the dialog open.
 * The help handler closes the dialog first and then passes the request to the parent window.
 */
#include "app/welcome_dialog.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>

#include "app/help/maker_site.h"
#include "app/main_window.h"
#include "app/shell_resources.h"
#include "core/exception/exception.h"

namespace marquelle::app {

namespace {

// The settings key, passed through translation as the texts are.
QString showOnStartupKey() { return WelcomeDialog::tr("ShowWelcomeOnStartup"); }

}  // namespace

// Holds plain pointers to the dialog's widgets and layouts. Their Qt parents own them, so deleting
// this object frees none of them. The pointers are unset until setupUi has run.
class Ui_WelcomeDialog {
 public:
  QWidget* horizontalLayoutWidget;
  QHBoxLayout* horizontalLayout;
  QVBoxLayout* verticalLayout;
  QLabel* label;
  QLabel* welcomeLabel;
  QVBoxLayout* verticalLayout_2;
  QLabel* label_2;
  QFormLayout* formLayout;
  QLabel* sampleProjectsLabel;
  QPushButton* sampleProjectsPushButton;
  QLabel* tutorialsLabel;
  QPushButton* tutorialsPushButton;
  QLabel* userGuideLabel;
  QPushButton* userGuidePushButton;
  QLabel* forumLabel;
  QPushButton* forumPushButton;
  QCheckBox* showCheckBox;
  QDialogButtonBox* buttonBox;

  void setupUi(QDialog* dialog) {
    if (dialog->objectName().isEmpty()) dialog->setObjectName(QStringLiteral("WelcomeDialog"));
    dialog->resize(733, 382);
    // The form's face was Verdana, which Debian lacks: the default sans-serif stands in.
    dialog->setStyleSheet(QStringLiteral("QLabel, QPushButton { font: 10pt \"Sans Serif\"; }"));

    horizontalLayoutWidget = new QWidget(dialog);
    horizontalLayoutWidget->setObjectName(QStringLiteral("horizontalLayoutWidget"));
    // Positions are fixed pixels and do not follow a resize. The right edge is 10 + 711 = 721 of
    // 733, and the bottom edge 10 + 331 = 341 leaves room for the row at 350.
    horizontalLayoutWidget->setGeometry(QRect(10, 10, 711, 331));
    horizontalLayout = new QHBoxLayout(horizontalLayoutWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    // Made without a parent; addLayout below hands it to horizontalLayout, as it does the right
    // column.
    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    label = new QLabel(horizontalLayoutWidget);
    label->setObjectName(QStringLiteral("label"));
    label->setTextFormat(Qt::RichText);
    label->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(label);
    welcomeLabel = new QLabel(horizontalLayoutWidget);
    welcomeLabel->setObjectName(QStringLiteral("welcomeLabel"));
    // The label's own style sheet wins over the dialog's 10pt rule, so the greeting stands out.
    welcomeLabel->setStyleSheet(QStringLiteral("font: 16pt \"Sans Serif\";"));
    welcomeLabel->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(welcomeLabel);
    horizontalLayout->addLayout(verticalLayout);

    verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    // Equal expanding spacers above the text, between text and form, and below the form share the
    // column's spare height.
    verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    label_2 = new QLabel(horizontalLayoutWidget);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setAlignment(Qt::AlignCenter);
    label_2->setWordWrap(true);
    verticalLayout_2->addWidget(label_2);
    verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    formLayout = new QFormLayout();
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    formLayout->setLabelAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    // addRow appends to formLayout, which must exist by now; the order of the calls is the order
    // of the rows on screen.
    addRow(horizontalLayoutWidget, "sampleProjects", sampleProjectsLabel, sampleProjectsPushButton);
    addRow(horizontalLayoutWidget, "tutorials", tutorialsLabel, tutorialsPushButton);
    addRow(horizontalLayoutWidget, "userGuide", userGuideLabel, userGuidePushButton);
    addRow(horizontalLayoutWidget, "forum", forumLabel, forumPushButton);
    verticalLayout_2->addLayout(formLayout);
    verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout->addLayout(verticalLayout_2);

    showCheckBox = new QCheckBox(dialog);
    showCheckBox->setObjectName(QStringLiteral("showCheckBox"));
    showCheckBox->setGeometry(QRect(20, 350, 261, 17));
    // Only a starting value: the constructor replaces it with the stored choice.
    showCheckBox->setChecked(true);

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setGeometry(QRect(100, 350, 621, 23));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok);

    // Comes after the widgets are made, since it writes to them through the pointers.
    retranslateUi(dialog);
    // accept is virtual, so the OK button reaches WelcomeDialog::accept and the choice is stored.
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  }

  // Runs again on a language change, so it sets texts only. Setting the tick here would lose a
  // choice the user has not yet confirmed.
  void retranslateUi(QDialog* dialog) {
    dialog->setWindowTitle(WelcomeDialog::tr("Dialog"));
    label->setText(QStringLiteral("<img src=\":/images/marquelleappicon.png\"/>"));
    welcomeLabel->setText(WelcomeDialog::tr("Welcome to Marquelle!"));
    label_2->setText(WelcomeDialog::tr("Here are some ways of getting started with Marquelle:"));
    sampleProjectsLabel->setText(WelcomeDialog::tr("Download Sample Projects"));
    sampleProjectsPushButton->setText(WelcomeDialog::tr("Sample Projects"));
    tutorialsLabel->setText(WelcomeDialog::tr("Watch video tutorials on how to use Marquelle"));
    tutorialsPushButton->setText(WelcomeDialog::tr("Video Tutorials"));
    userGuideLabel->setText(WelcomeDialog::tr("Read the User Guide"));
    userGuidePushButton->setText(WelcomeDialog::tr("User Guide"));
    forumLabel->setText(WelcomeDialog::tr("Visit the Marquelle Forum"));
    forumPushButton->setText(WelcomeDialog::tr("Forum"));
    showCheckBox->setText(WelcomeDialog::tr("show this window on each start up"));
  }

 private:
  // Fills the caller's two pointers through the references. The name "forum" gives objects called
  // forumLabel and forumPushButton.
  void addRow(QWidget* parent, const char* name, QLabel*& rowLabel, QPushButton*& button) {
    rowLabel = new QLabel(parent);
    rowLabel->setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
    button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name) + QStringLiteral("PushButton"));
    formLayout->addRow(rowLabel, button);
  }
};

WelcomeDialog::WelcomeDialog(QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      mUi(new Ui_WelcomeDialog) {
  // Comes before setupUi, whose label shows a picture from the compiled-in resources
  // (":/images/...").
  initShellResources();
  mUi->setupUi(this);
  mUi->showCheckBox->setChecked(isShownOnStartup());
  // The cast gives null for a missing parent as well as for one of another class, so both are
  // refused.
  if (!qobject_cast<MainWindow*>(parent)) {
    // The destructor does not run when the constructor throws, so mUi is freed here; the widgets
    // go with the QDialog base.
    delete mUi;
    throw core::exception::Exception("failed to initialise welcome dialog");
  }
  // The chain stops at the first connection that fails; those already made end with the dialog.
  const bool connected =
      connect(mUi->sampleProjectsPushButton, &QPushButton::clicked, this,
              &WelcomeDialog::handleSampleProjects) &&
      connect(mUi->tutorialsPushButton, &QPushButton::clicked, this,
              &WelcomeDialog::handleTutorials) &&
      connect(mUi->forumPushButton, &QPushButton::clicked, this, &WelcomeDialog::handleForum) &&
      connect(mUi->userGuidePushButton, &QPushButton::clicked, this, &WelcomeDialog::handleHelp);
  if (!connected) {
    delete mUi;
    throw core::exception::Exception("failed to connect welcome dialog signals");
  }
}

WelcomeDialog::~WelcomeDialog() { delete mUi; }

// Static, so that the choice can be read before a dialog is made.
bool WelcomeDialog::isShownOnStartup() {
  return QSettings().value(showOnStartupKey(), true).toBool();
}

void WelcomeDialog::openPage(const QString& page) {
  QDesktopServices::openUrl(QUrl(QStringLiteral("https://") + page));
}

void WelcomeDialog::handleSampleProjects() {
  // The path is translatable, so a language can have its own page, while the host is filled in
  // from the constant.
  openPage(tr("%1/downloads/sample-projects.html").arg(QLatin1String(help::kMakerSiteHost)));
}

void WelcomeDialog::handleTutorials() {
  openPage(tr("%1/support/tutorials.html").arg(QLatin1String(help::kMakerSiteHost)));
}

void WelcomeDialog::handleForum() {
  openPage(tr("%1/forum.html").arg(QLatin1String(help::kMakerSiteHost)));
}

// Closing first stores the check box and ends the modal state, so the dialog does not block the
// help. The dialog is only hidden by then, so parent() can still be read.
void WelcomeDialog::handleHelp() {
  accept();
  // The constructor made sure of the parent.
  static_cast<MainWindow*>(parent())->handleHelp();
}

void WelcomeDialog::accept() {
  // Must use the same key as isShownOnStartup, or the choice would not be found again.
  QSettings().setValue(showOnStartupKey(), mUi->showCheckBox->isChecked());
  QDialog::accept();
}

void WelcomeDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) mUi->retranslateUi(this);
}

}  // namespace marquelle::app
