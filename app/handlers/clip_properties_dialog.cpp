/*
 * Edits a renderable clip's output settings and clears old files out of the way when the user
 * accepts. The constructor copies the record into the widgets; from then on the widgets hold the
 * edited values, and unload writes them back once the dialog has been accepted. accept works in a
 * fixed order: check the prefix, list the files to delete, confirm, look for images in the way,
 * and then delete and reset the clip. The combo box, the parameter stack and mRenderMethods share
 * one index, which the strategySelected slots use to switch pages.
 */
#include "app/handlers/clip_properties_dialog.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>

#include "app/common/parameters_widget.h"
#include "app/handlers/clip_files.h"
#include "app/models/clips/video_clip_model.h"
#include "app/models/commands/output_clip_commands.h"
#include "app/models/nodes/background_clip_node.h"
#include "app/models/nodes/foreground_clip_node.h"
#include "app/models/nodes/output_clip_node.h"
#include "app/models/nodes/project.h"
#include "app/ui/details_message_box.h"
#include "core/exception/exception.h"
#include "core/movie/file_type.h"
#include "core/movie/movie.h"
#include "core/render/blend_strategies.h"
#include "core/utils/sequence_files.h"
#include "core/utils/sequence_pattern.h"
#include "core/utils/string_utils.h"
#include "ui_output_clip_properties.h"

namespace marquelle::app::handlers {

namespace {

// These overloads pick the method list by the static node type, so the template constructor can
// call one name. The pointer itself is not used, and a new node kind needs its own overload here.
std::vector<core::utils::ParameterisedMethod> renderMethods(models::OutputClipNode*) {
  return models::getOutputClipRenderMethods();
}
std::vector<core::utils::ParameterisedMethod> renderMethods(models::BackgroundClipNode*) {
  return models::getBackgroundClipRenderMethods();
}
std::vector<core::utils::ParameterisedMethod> renderMethods(models::ForegroundClipNode*) {
  return core::render::getForegroundBlendStrategies();
}

bool hasForegroundChild(framework::BaseNode& node) {
  for (int i = 0; i < node.childCount(); ++i) {
    if (std::dynamic_pointer_cast<models::ForegroundClipNode>(node.child(i))) return true;
  }
  return false;
}

// The directory the clip's source images are read from: the movie of the nearest ancestor whose
// clip reads one (the camera move's own clip reads none).
QString sourceDirectoryOf(framework::BaseNode* node) {
  for (; node; node = node->parent()) {
    auto* movieNode = dynamic_cast<models::BaseMovieNode*>(node);
    // A renderable node is passed over even if it has a movie, and the climb goes on with its
    // parent, so a directory of rendered frames is not taken for the source. A missing clip or
    // movie also just moves the climb on.
    if (!movieNode || dynamic_cast<models::RenderableNode*>(node)) continue;
    models::VideoClipModel* clip = movieNode->getVideoClip();
    if (const core::movie::Movie* movie = clip ? clip->getMovie() : nullptr) {
      return fromFileText(movie->getDirectory());
    }
  }
  return QString();
}

}  // namespace

// The order matters: setupUi creates the widgets, load needs mRenderMethods to fill the method
// pages, and restoreSettings reads the group named after the node type. The node is kept as a
// plain pointer and must outlive the dialog.
template <class Node>
ClipPropertiesDialog<Node>::ClipPropertiesDialog(const Properties& properties, Node* node)
    : QDialog(nullptr), mUi(new Ui::OutputClipProperties), mProperties(properties), mNode(node) {
  mSettingsGroup = QObject::tr("%1PropertiesDialog").arg(node->typeName());
  mUi->setupUi(this);
  mRenderMethods = renderMethods(node);
  load();
  setLocationState();
  restoreSettings();
  mProjectDirectory = projectDirectoryOf(node);
  mSourceDirectory = sourceDirectoryOf(node);
}

// Defined here because the header just forward-declares Ui::OutputClipProperties, and unique_ptr
// needs the complete type to delete it.
template <class Node>
ClipPropertiesDialog<Node>::~ClipPropertiesDialog() = default;

// Fills the widgets from mProperties. One combo box item and one stack page are added per render
// method, in the same order, and unloadStrategy depends on that pairing.
template <class Node>
void ClipPropertiesDialog<Node>::load() {
  mUi->fileLineEdit->setText(fromFileText(mProperties.mFilename.string()));
  mUi->filePrefixLineEdit->setText(fromFileText(mProperties.getPrefix()));
  fillImageTypes(mUi->fileTypeComboBox, mProperties.getExtension());

  mParamsStack = new QStackedWidget;
  mParamsStack->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  int selected = 0;
  const core::utils::ParameterisedMethod& stored = mProperties.mToolset.mStrategy;
  for (size_t i = 0; i < mRenderMethods.size(); ++i) {
    core::utils::ParameterisedMethod& entry = mRenderMethods[i];
    mUi->strategyComboBox->addItem(QObject::tr(entry.mName.c_str()));
    // The stored method replaces the listed entry, so its page is created from the saved
    // parameters. The parameter count must match too: a method stored with 2 parameters but listed
    // with 3 is not taken over, and if no other entry matches, index 0 stays selected.
    if (entry.mId == stored.mId && entry.mParameters.size() == stored.mParameters.size()) {
      entry = stored;
      selected = int(i);
    }
    QWidget* page = common::ParametersWidget::create(entry);
    mParamWidgets.push_back(page);
    mParamsStack->addWidget(page);
  }
  mUi->strategyParamsVerticalLayout->addWidget(mParamsStack);
  mUi->strategyComboBox->setCurrentIndex(selected);
  mParamsStack->setCurrentIndex(selected);

  // Other values check no button here; unload likewise leaves the record's value alone when no
  // button is checked.
  switch (mProperties.mToolset.mSamplingConfig.mMethod) {
    case 1: mUi->samplingNearestPixelRadioButton->setChecked(true); break;
    case 2: mUi->samplingBilinearRadioButton->setChecked(true); break;
    case 4: mUi->samplingLanczosRadioButton->setChecked(true); break;
    default: break;
  }
  if (const unsigned cores = core::utils::getProcessorCount()) {
    mUi->numberOfThreadsSpinBox->setToolTip(
        mUi->numberOfThreadsSpinBox->toolTip() + "\n" +
        QObject::tr("This computer has %1 cores.").arg(cores));
  }
  const auto& performance = mProperties.mToolset.mPerformanceConfig;
  mUi->numberOfThreadsSpinBox->setValue(performance.mNumberOfThreads);
  mUi->frameCacheSizeSpinBox->setValue(performance.mFrameCacheLimitMegaBytes);
  mUi->numberOfRaysSpinBox->setValue(performance.mMaxThousandRaysPerPass);
}

// Once the node has frames, the directory, prefix and type can no longer be changed here. The
// delete boxes are governed separately, by whether a background clip has a foreground clip as a
// direct child.
template <class Node>
void ClipPropertiesDialog<Node>::setLocationState() {
  const bool editable = !mNode->hasFrames();
  for (QWidget* widget : {static_cast<QWidget*>(mUi->fileLineEdit),
                          static_cast<QWidget*>(mUi->filePrefixLineEdit),
                          static_cast<QWidget*>(mUi->fileTypeComboBox),
                          static_cast<QWidget*>(mUi->fileBrowseButton)}) {
    widget->setEnabled(editable);
  }
  // This compiles for all three node kinds, as hasForegroundChild takes the base node; for the
  // other two the type test is false and the children are not looked at.
  if (std::is_same_v<Node, models::BackgroundClipNode> && hasForegroundChild(*mNode)) {
    const QString why = QObject::tr(
        "(existing images can't be removed while this Background Clip has a Foreground Clip)");
    for (QCheckBox* box : {mUi->deleteExistingImagesCheckbox, mUi->deleteAllFilesCheckbox}) {
      box->setEnabled(false);
      box->setToolTip(why);
    }
    return;
  }
  mUi->deleteExistingImagesCheckbox->setToolTip(
      QObject::tr("check this to delete existing images with the prefix in the images directory"));
  mUi->deleteAllFilesCheckbox->setToolTip(
      QObject::tr("check this to delete all existing images and files in the images directory"));
}

template <class Node>
void ClipPropertiesDialog<Node>::restoreSettings() {
  QSettings settings;
  settings.beginGroup(mSettingsGroup);
  mUi->toolBox->setCurrentIndex(settings.value("CurrentIndex", 0).toInt());
  mPreview = settings.value("Preview", false).toBool();
  mUi->imageViewWidget->setVisible(mPreview);
  mUi->previewButton->setDown(mPreview);
}

template <class Node>
void ClipPropertiesDialog<Node>::saveSettings() const {
  QSettings settings;
  settings.beginGroup(mSettingsGroup);
  settings.setValue("CurrentIndex", mUi->toolBox->currentIndex());
  settings.setValue("Preview", mPreview);
}

template <class Node>
bool ClipPropertiesDialog<Node>::showStrategyPage(int index) {
  if (index < 0 || index >= int(mRenderMethods.size())) return false;
  mParamsStack->setCurrentIndex(index);
  return true;
}

template <class Node>
void ClipPropertiesDialog<Node>::enablePages(bool enabled) {
  for (QWidget* page : {mUi->samplingPage, mUi->threadsPage}) {
    page->setEnabled(enabled);
    mUi->toolBox->setItemEnabled(mUi->toolBox->indexOf(page), enabled);
  }
}

template <class Node>
void ClipPropertiesDialog<Node>::selectDirectory() {
  QSettings settings;
  settings.beginGroup(mSettingsGroup);
  const QString chosen = chooseClipDirectory(
      this, QObject::tr("Choose or create the output clip directory"), mUi->fileLineEdit->text(),
      mProjectDirectory, settings.value("OutputDirectory").toString());
  if (chosen.isEmpty()) return;
  mUi->fileLineEdit->setText(chosen);
  // Keeps the parent of the choice, so "/clips/shot" is remembered as "/clips". The remembered
  // directory is the last resort, used when no directory is entered and the project gives none.
  settings.setValue("OutputDirectory", QFileInfo(chosen).absolutePath());
}

template <class Node>
void ClipPropertiesDialog<Node>::unloadLocation(models::OutputClipProperties& properties) const {
  properties.mFilename = toFileText(mUi->fileLineEdit->text());
  properties.setPrefix(toFileText(mUi->filePrefixLineEdit->text()));
  properties.setExtension(toFileText(mUi->fileTypeComboBox->currentText()));
  // Must follow the two setters: it takes the spec holding the prefix and type and fits it to the
  // frame count. accept and imagesExist also go through this function, so the names they test are
  // the ones unload will put in the record.
  properties.mImageFileSpec =
      core::utils::formatSequenceName(properties.mImageFileSpec, mNode->getCameraMoveFrameCount());
}

// Both checks guard the shared index: a page count that differs from the method count, or a combo
// box with nothing selected (-1), throws instead of pairing a method with another method's page.
template <class Node>
void ClipPropertiesDialog<Node>::unloadStrategy(core::utils::ParameterisedMethod& strategy) const {
  core::exception::throwUnless(mParamsStack->count() == int(mRenderMethods.size()),
                               "mismatched blend load/unload");
  const int index = mUi->strategyComboBox->currentIndex();
  core::exception::throwUnless(index >= 0 && index < int(mRenderMethods.size()),
                               "mismatched blend load/unload");
  strategy = mRenderMethods[index];
  common::ParametersWidget::unloadParameters(mParamsStack->widget(index), strategy);
}

// Writes into the caller's record and leaves fields without a widget as they were, so the caller
// should pass a record taken from the node, as runClipPropertiesDialog does.
template <class Node>
void ClipPropertiesDialog<Node>::unload(Properties& properties) const {
  unloadLocation(properties);
  unloadStrategy(properties.mToolset.mStrategy);
  auto& sampling = properties.mToolset.mSamplingConfig.mMethod;
  if (mUi->samplingNearestPixelRadioButton->isChecked()) {
    sampling = 1;
  } else if (mUi->samplingBilinearRadioButton->isChecked()) {
    sampling = 2;
  } else if (mUi->samplingLanczosRadioButton->isChecked()) {
    sampling = 4;
  }
  auto& performance = properties.mToolset.mPerformanceConfig;
  performance.mNumberOfThreads = mUi->numberOfThreadsSpinBox->value();
  performance.mFrameCacheLimitMegaBytes = mUi->frameCacheSizeSpinBox->value();
  performance.mMaxThousandRaysPerPass = mUi->numberOfRaysSpinBox->value();
}

// A disabled box counts as unchecked, so a lock set by setLocationState wins over the check mark.
// The all flag is set before either return, and confirmDeletion uses it for its wording.
template <class Node>
std::vector<std::string> ClipPropertiesDialog<Node>::listFilesToDelete(bool& all) const {
  const bool existing = mUi->deleteExistingImagesCheckbox->isEnabled() &&
                        mUi->deleteExistingImagesCheckbox->isChecked();
  all = mUi->deleteAllFilesCheckbox->isEnabled() && mUi->deleteAllFilesCheckbox->isChecked();
  if (!existing && !all) return {};
  return findClipFilesToDelete(mUi->fileLineEdit->text(), mUi->filePrefixLineEdit->text(),
                               mUi->fileTypeComboBox->currentText(), existing, all);
}

// Returns true when the caller may delete. A directory equal to the source directory is refused
// before any question is asked; the user gets an explanation and the dialog stays open, because
// accept returns on false.
template <class Node>
bool ClipPropertiesDialog<Node>::confirmDeletion(const std::vector<std::string>& names, bool all) {
  if (isSameDirectory(mUi->fileLineEdit->text(), mSourceDirectory)) {
    QMessageBox box;
    box.setWindowTitle(QObject::tr("Delete Output Clip %1").arg(all ? QObject::tr("Files")
                                                                    : QObject::tr("Images")));
    box.setText(QObject::tr("The images directory holds the clip's own source images, which "
                            "are not deleted."));
    box.setInformativeText(QObject::tr("Please choose a different directory or leave the files."));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return false;
  }
  const bool one = names.size() == 1;
  const QString noun = all ? (one ? QObject::tr("file") : QObject::tr("files"))
                           : (one ? QObject::tr("image file") : QObject::tr("image files"));
  QString details = QObject::tr("The following %1 in the directory \"%2\" will be deleted:\n")
                        .arg(noun, mUi->fileLineEdit->text());
  for (const std::string& name : names) details += fromFileText(name) + "\n";
  return ui::showDetailsMessageBox(
             this,
             QObject::tr("Delete Output Clip %1").arg(all ? QObject::tr("Files")
                                                          : QObject::tr("Images")),
             QObject::tr("Performing this action will delete %1 existing %2.")
                 .arg(int(names.size()))
                 .arg(noun),
             QObject::tr("Note: this action can not be undone.\n\nDo you want to continue and "
                         "delete the %1?")
                 .arg(noun),
             details, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

// Tells whether a frame the clip would render already has a file that is not about to go. With 3
// frames, files 1 to 3 on disk and 1 and 2 in the list, number 3 gives true; with all three listed
// the answer is false. A frame count of 0 gives false, since the loop does not run.
template <class Node>
bool ClipPropertiesDialog<Node>::imagesExist(const std::vector<std::string>& goingToBeDeleted) const {
  models::OutputClipProperties location;
  unloadLocation(location);
  const std::string directory = location.mFilename.string();
  const std::set<std::string> gone(goingToBeDeleted.begin(), goingToBeDeleted.end());
  const int frames = mNode->getCameraMoveFrameCount();
  for (int number = 1; number <= frames; ++number) {
    if (core::utils::sequenceFileExists(directory, location.mImageFileSpec, number) &&
        gone.count(core::utils::formatString(location.mImageFileSpec, number)) == 0) {
      return true;
    }
  }
  return false;
}

// The early returns keep the dialog open; the base class's accept at the end closes it. Deletion
// comes after all the checks, so a refused prefix, an answer of No or a name clash leaves the
// files untouched.
template <class Node>
void ClipPropertiesDialog<Node>::accept() {
  try {
    models::OutputClipProperties location;
    unloadLocation(location);
    if (!models::isRenderableImageFileSpec(location.mImageFileSpec)) {
      QMessageBox box;
      box.setText(QObject::tr("The images file prefix can not name the rendered images."));
      box.setInformativeText(QObject::tr("Please choose a prefix without '/' or '%'."));
      box.setStandardButtons(QMessageBox::Ok);
      box.exec();
      mUi->toolBox->setCurrentIndex(0);
      mUi->filePrefixLineEdit->setFocus();
      return;
    }
    // A clip that already has frames and deletes nothing skips the clash test below, as its own
    // images would trip it. When files are to go, the test runs for such a clip too.
    bool all = false;
    const std::vector<std::string> names = listFilesToDelete(all);
    if (!names.empty() && !confirmDeletion(names, all)) return;
    // The files listed for deletion count as gone: the test is made before anything is deleted,
    // so that a dialog kept open has lost nothing.
    if ((!mNode->hasFrames() || !names.empty()) && imagesExist(names)) {
      QMessageBox box;
      box.setText(QObject::tr("Files exist under your chosen combination of directory and file "
                              "prefix."));
      box.setInformativeText(QObject::tr("Please choose a different prefix or choose 'delete all "
                                         "existing files'"));
      box.setStandardButtons(QMessageBox::Ok);
      box.exec();
      mUi->toolBox->setCurrentIndex(0);
      mUi->filePrefixLineEdit->setFocus();
      return;
    }
    // The clip is reset when at least one file went, because its frames may no longer be on disk;
    // if none could be removed it keeps its state.
    if (!names.empty() && removeClipFiles(this, mUi->fileLineEdit->text(), names) > 0) {
      mNode->resetClip();
    }
  } catch (const std::exception& error) {
    // A file-system error while listing or testing: the dialog stays open, told why.
    QMessageBox::warning(this, QObject::tr("Marquelle"), QString::fromLocal8Bit(error.what()));
    return;
  }
  QDialog::accept();
}

// The member bodies live here, so the three instantiations the header declares extern must be made
// here as well. Another node kind needs a line in both places.
template class ClipPropertiesDialog<models::OutputClipNode>;
template class ClipPropertiesDialog<models::BackgroundClipNode>;
template class ClipPropertiesDialog<models::ForegroundClipNode>;

OutputClipPropertiesDialog::OutputClipPropertiesDialog(const Properties& properties,
                                                       models::OutputClipNode* node)
    : ClipPropertiesDialog(properties, node) {
  connect(mUi->fileBrowseButton, &QPushButton::clicked, this,
          &OutputClipPropertiesDialog::selectOutputClipDirectory);
  connect(mUi->strategyComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &OutputClipPropertiesDialog::strategySelected);
  // load chose the method before the signal was connected, so the slot is called once by hand to
  // set the pages for the initial selection.
  strategySelected(mUi->strategyComboBox->currentIndex());
  mUi->previewButton->hide();
}

void OutputClipPropertiesDialog::selectOutputClipDirectory() { selectDirectory(); }

// An index of -1, which a combo box sends when nothing is selected, is ignored. The direct method
// disables the sampling and threads pages; choosing another method enables them again.
void OutputClipPropertiesDialog::strategySelected(int index) {
  if (index < 0 || index >= int(mRenderMethods.size())) return;
  enablePages(mRenderMethods[index].mId != models::kDirectRenderMethodId);
  showStrategyPage(index);
}

BackgroundClipPropertiesDialog::BackgroundClipPropertiesDialog(const Properties& properties,
                                                               models::BackgroundClipNode* node)
    : ClipPropertiesDialog(properties, node) {
  core::exception::throwUnless(
      bool(connect(mUi->fileBrowseButton, &QPushButton::clicked, this,
                   &BackgroundClipPropertiesDialog::selectOutputClipDirectory)),
      "background clip properties dialog failed to initialise signals");
  connect(mUi->strategyComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &BackgroundClipPropertiesDialog::strategySelected);
  strategySelected(mUi->strategyComboBox->currentIndex());
  mUi->previewButton->hide();
}

void BackgroundClipPropertiesDialog::selectOutputClipDirectory() { selectDirectory(); }

void BackgroundClipPropertiesDialog::strategySelected(int index) {
  if (index < 0 || index >= int(mRenderMethods.size())) return;
  enablePages(mRenderMethods[index].mId != models::kDirectRenderMethodId);
  showStrategyPage(index);
}

bool setOutputClipProperties(
    models::commands::SetOutputClipPropertiesCmd<models::OutputClipNode>* command) {
  return runClipPropertiesDialog<OutputClipPropertiesDialog>(command);
}

bool setBackgroundClipProperties(
    models::commands::SetOutputClipPropertiesCmd<models::BackgroundClipNode>* command) {
  return runClipPropertiesDialog<BackgroundClipPropertiesDialog>(command);
}

}  // namespace marquelle::app::handlers
