/*
 * Counts the references on liveness tokens: a token starts at 2, and the informer's destructor
 * clears the flag before dropping its own reference, so pointers that remain read false, not freed
 * memory.
 */
#include "halvo/Vitality.h"

namespace halvo {

namespace {
int live_tokens = 0;
}

int live_vitality_tokens() { return live_tokens; }

void release_vitality_token(VitalityToken* token) {
  if (token == nullptr) return;
  --token->count;
  if (token->count <= 0) {
    delete token;
    --live_tokens;
  }
}

VitalityInformer::~VitalityInformer() {
  if (token_ != nullptr) {
    token_->alive = false;
    release_vitality_token(token_);
  }
}

VitalityToken* VitalityInformer::vitality_token() {
  if (token_ == nullptr) {
    token_ = new VitalityToken{2, true};
    ++live_tokens;
  } else {
    ++token_->count;
  }
  return token_;
}

}  // namespace halvo
