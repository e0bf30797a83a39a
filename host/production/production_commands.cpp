/*
 * Registers three bridge commands that share one Production, and wires the application's own
 * recording state, speech model and data folder into it. The handlers hold that Production through
 * a shared_ptr, so it lives as long as they do. Its recording and speech_model members are
 * references, though, so the objects behind them must outlive the handlers.
 */
#include "production_commands.h"

#include <utility>

#include "../app.h"
#include "../resources/model_reload.h"

namespace kalemba {

void register_recording_commands(Bridge& bridge, std::shared_ptr<Production> production) {
  // Serial: one at a time in call order, off the window's event loop, since the microphone's
  // ready wait and a transcription take a while.
  bridge.add(Command{"start_recording", Mode::Serial, {}, [production](const Args&) -> Result<Output> {
                       Status started = start_recording(production->recording, production->audio,
                                                        production->timings);
                       if (!started) return std::move(started).take_error();
                       return Output{Json(nullptr)};
                     }});
  bridge.add(Command{"cancel_recording", Mode::Serial, {}, [production](const Args&) -> Result<Output> {
                       cancel_recording(production->recording);
                       return Output{Json(nullptr)};
                     }});
  bridge.add(Command{"stop_recording_and_transcribe",
                     Mode::Serial,
                     {Param{"lang", ParamKind::String, is_language_code}},
                     [production](const Args& args) -> Result<Output> {
                       // Takes the recording before the model is looked up, so a failed
                       // transcription still uses it up: with no model file, the first stop
                       // answers model_missing and the next no_recording.
                       auto samples = finish_recording(production->recording, production->timings);
                       if (!samples) return std::move(samples).take_error();
                       auto text = transcribe(production->speech_model, production->data_dir, samples.value(),
                                              args.string("lang"));
                       if (!text) return std::move(text).take_error();
                       return Output{Json(std::move(text).value())};
                     }});
}

void register_production_commands(Bridge& bridge, AppHandle& app) {
  // Holds the app by reference and asks it for the folder at each call, so the app must outlive
  // every copy, including the one a preload thread carries.
  DataDirSource data_dir = [&app] { return app.data_dir(); };
  register_recording_commands(
      bridge, std::make_shared<Production>(Production{app.recording(), app.speech_model(), data_dir,
                                                      make_system_audio_layer()}));
  app.on_startup([data_dir](AppHandle& started) { preload_model(started.speech_model(), data_dir); });
  // Without the reload, ensure_model would go on returning the model it already holds and never
  // open the new file.
  set_model_installed_hook([&app, data_dir] { reload_model(app.speech_model(), data_dir); });
}

}  // namespace kalemba
