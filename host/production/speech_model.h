// The speech model loaded in memory, if any, shared by every transcription.
#pragma once

#include <memory>

#include "../managed_state.h"

namespace kalemba {

class LoadedModel;  // a whisper.cpp context

using SpeechModel = ManagedState<std::shared_ptr<LoadedModel>>;

}  // namespace kalemba
