#include "halvo/orlen_vale/session/OrlenValeGameSession.h"

#include "halvo/orlen_vale/config/Paths.h"

namespace halvo::orlen_vale {

OrlenValeGameSession::OrlenValeGameSession() : user_manager_(profiles_folder()) {
  high_scores_.load();
}

OrlenValeGameSession::~OrlenValeGameSession() = default;

}  // namespace halvo::orlen_vale
