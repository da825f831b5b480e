/*
 * Guards opening and closing by the puzzle's state, which the guards only read and set_state
 * changes; the hooks they call do nothing here.
 */
#include "halvo/orlen_vale/scene_objects/CirclesControl.h"

namespace halvo::orlen_vale {

void BaseCirclesControl::open() {
  if (state_ == opening || state_ == opened) return;
  on_open();
}

void BaseCirclesControl::close() {
  if (state_ == closed || state_ == closing) return;
  on_close();
}

CirclesArea CirclesControl::area() const { return CirclesArea{{0, 0}, {50, 50}}; }

void CirclesControl::on_open() {}

void CirclesControl::on_close() {}

}  // namespace halvo::orlen_vale
