#pragma once
// A scene object's record through the object stream over memory: the bytes
// it writes, and whether a read takes exactly the bytes given.
#include <sstream>
#include <string>

#include "halvo/Exception.h"
#include "halvo/stream.h"

namespace scene_object_records {

template <class T>
std::string Written(const T& object) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  object.write(out);
  return buffer.str();
}

// False when the stream failed, threw, or bytes are left.
template <class T>
bool Read(const std::string& bytes, T& object) {
  std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
  halvo::io::IStream in(&buffer);
  try {
    object.read(in);
  } catch (const halvo::Exception&) {
    return false;
  }
  return in.good() && buffer.in_avail() == 0;
}

}  // namespace scene_object_records
