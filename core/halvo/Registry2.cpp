#include <ostream>

#include "halvo/AbstractFactory.h"
#include "halvo/Log.h"
#include "halvo/Registry.h"
#include "halvo/stream.h"

namespace halvo::io {

// Known name: int32 id. New name: int32 0, int32 length, the bytes.
bool Registry2::write_factory(OStream& stream, const char* name) {
  // A name written before is never empty, so only a new one can be.
  if (!name || !*name) {
    const Exception failure("Invalid attempt to store empty factory name.");
    // The reported location is a fixed text of the failure log, the same in
    // every build: a literal, not this file's own position.
    report_failure(
        SourceLocation{"..\\src\\halvo\\Registry2", 45, "halvo::io::Registry2::write_factory"},
        failure);
    throw failure;
  }
  return write_factory_reference(stream, name, FactoryLayout::headed);
}

AbstractFactory* Registry2::read_factory(IStream& stream, bool need) {
  int32_t value = 0;
  stream >> value;
  if (!stream.good()) return nullptr;
  if (value != 0) return factory_by_id(stream, value);
  int32_t length = 0;
  stream >> length;
  if (!stream.good()) {
    log_channels::io_error().line() << "Failed to read factory name length." << std::endl;
    return nullptr;
  }
  return read_factory_name(stream, length, need);
}

}  // namespace halvo::io
