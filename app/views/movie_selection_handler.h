#pragma once

// The base widget of every view that shows the clip selected in the project tree (the frame
// view, the timeline, the 3-D panel, the frame selector). It follows the tree selection
// (newSelection), resolves the selected node to its clip's player and keeps the view connected to
// that player and to the player's clip model; it gives every view the same stepping keys (arrows),
// context menu (addActions, overridden by each view) and background-colour action. Views never
// change the model: this class only reads it and drives the player.
//
// Its slots are virtual, and Qt calls them through the virtual table, so a derived view's
// override receives the signal. None of them throws: what a node or player throws is logged to
// "app.views" and the view carries on as if there were no player.
//
// Ownership: the node and the player are not owned; a destroyed one is forgotten
// (handleDestroyed). The background-colour action is the widget's. Threads: GUI thread only.

#include <memory>

#include <QColor>
#include <QWidget>

#include "app/views/action_lookup.h"

class QAction;
class QMenu;

namespace marquelle::app::framework {
class BaseNode;
class BaseSubject;
}  // namespace marquelle::app::framework

namespace marquelle::app::models {
class BaseMovieNode;
class Playable;
}  // namespace marquelle::app::models

namespace marquelle::app::views {

class MovieSelectionHandler : public QWidget {
  Q_OBJECT

 public:
  // Throws core::exception::Exception "failed to connect background colour signals" when the
  // action cannot be connected.
  explicit MovieSelectionHandler(QWidget* parent = nullptr);
  ~MovieSelectionHandler() override;

  void setActionLookup(ActionLookup lookup);
  // The player of the selected node's clip, resolved anew; null without one.
  models::Playable* getPlayable() const;
  // The player of a node's clip: null for no node, no clip model, no player, and when the node
  // throws on the way (logged).
  static models::Playable* findPlayerOf(models::BaseMovieNode* node);

  virtual void setBackgroundColour(const QColor& colour);
  virtual QColor getBackgroundColour();
  // Adds this view's context-menu actions; here the background-colour action.
  virtual void addActions(QMenu* menu, ActionLookup lookup);

 public slots:
  virtual void newSelection(framework::BaseNode* current, framework::BaseNode* previous);
  virtual void handleClipModelChange();
  virtual void handleSetBackgroundColour();
  virtual void handleDestroyed(QObject* object);
  virtual void handleFrameChange();
  virtual void handleChanged(const framework::BaseSubject& subject, bool undone);
  virtual void handleClipLengthChange();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

  virtual void frameCountChanged(int previousCount, int newCount);
  virtual void updateView();

  // The centre of the class: replaces the player (nothing when it is the same one), stops the
  // old one if it plays, moves a new one without a frame to frame 0, and refreshes the view.
  void setPlayable(models::Playable* player);
  // A new player replaces the old; an unchanged one reports a changed frame count.
  void refreshPlayable();
  // The player's current index, from which the stepping keys go; kNoStepping when they do
  // nothing (no player, no frames).
  static constexpr int kNoStepping = -2;
  int steppingIndex() const;

  models::Playable* mPlayable = nullptr;
  models::BaseMovieNode* mNode = nullptr;
  int mFrameCount = 0;
  ActionLookup mActionLookup;
  std::unique_ptr<QAction> mBackgroundColourAction;
};

}  // namespace marquelle::app::views
