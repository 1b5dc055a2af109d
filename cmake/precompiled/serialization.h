// Boost's serialization (not a kind of its own: the core_*, models_* and scene_* kinds include it
// after their base kind's headers): the archived classes' headers of the clips, movies, analysers
// and renders bring it into nearly every file of theirs, with the double-ended queues their
// buffers use.
#include <deque>

#include <boost/serialization/assume_abstract.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>
