#include <ostream>

#include "halvo/AbstractFactory.h"
#include "halvo/Log.h"
#include "halvo/Registry.h"
#include "halvo/stream.h"

namespace halvo::io {

// Legacy layout. New name: int32 length (never 0), the bytes. Known name:
// int32 0, int32 id.
bool Registry1::write_factory(OStream& stream, const char* name) {
  // A name written before is never empty, so only a new one can be.
  if (!name || !*name) {
    const Failure failure("Invalid attempt to store empty factory name.");
    // The reported location is a fixed text of the failure log, the same in
    // every build: a literal, not this file's own position.
    report_failure(
        SourceLocation{"..\\src\\halvo\\Registry1", 43, "halvo::io::Registry1::write_factory"},
        failure);
    throw failure;
  }
  return write_factory_reference(stream, name, FactoryLayout::legacy);
}

AbstractFactory* Registry1::read_factory(IStream& stream, bool need) {
  int32_t value = 0;
  stream >> value;
  if (!stream.good()) return nullptr;
  if (value != 0) return read_factory_name(stream, value, need);
  int32_t id = 0;
  stream >> id;
  if (!stream.good()) {
    log_channels::io_error().line() << "Failed to read factory id." << std::endl;
    return nullptr;
  }
  return factory_by_id(stream, id);
}

}  // namespace halvo::io
