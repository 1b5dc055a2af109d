#include "app/models/commands/write_commands.h"

#include "app/models/base_movie_node.h"

namespace marquelle::app::models::commands {

template <class Parameters>
framework::BaseSubject* WriteCommand<Parameters>::subject() const {
  return mNode;
}

template class WriteCommand<ImageWriterParameters>;
template class WriteCommand<MovieWriterParameters>;

framework::CommandPtr WriteImagesCommand::clone() const {
  return std::make_shared<WriteImagesCommand>(*this);
}
QString WriteImagesCommand::name() const { return QObject::tr("Make Images..."); }

framework::CommandPtr WriteMovieCommand::clone() const {
  return std::make_shared<WriteMovieCommand>(*this);
}
QString WriteMovieCommand::name() const { return QObject::tr("Make Movie File..."); }

}  // namespace marquelle::app::models::commands
