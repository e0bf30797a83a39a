/*
 * Runs a private PulseAudio main loop on the calling thread until the source list ends, the
 * connection fails or a timer fires. The callbacks record what happened in a Probe on the caller's
 * stack, which is then turned into the answer. They run on that same thread, so the Probe needs no
 * lock.
 */
#include "pulse_sources.h"

#include <pulse/pulseaudio.h>

namespace kalemba {

namespace {

struct Probe {
  bool finished = false;  // the list has ended (or the server cannot answer)
  bool answered = false;  // the list ended normally
  bool timed_out = false;
  int real_sources = 0;
  pa_operation* listing = nullptr;
};

// Called with eol 0 for each source, then once more with a positive eol at the end of the list or
// a negative one on failure.
void on_source(pa_context*, const pa_source_info* info, int eol, void* data) {
  auto* probe = static_cast<Probe*>(data);
  if (eol != 0) {
    probe->finished = true;
    probe->answered = eol > 0;
    return;
  }
  // A monitor carries the index of its output here; a real source has PA_INVALID_INDEX.
  if (info && info->monitor_of_sink == PA_INVALID_INDEX) ++probe->real_sources;
}

void on_state(pa_context* context, void* data) {
  auto* probe = static_cast<Probe*>(data);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
      if (!probe->listing) probe->listing = pa_context_get_source_info_list(context, on_source, probe);
      // Without an operation on_source never runs, so the wait has to be ended here.
      if (!probe->listing) probe->finished = true;
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      probe->finished = true;
      break;
    default:
      break;
  }
}

void on_deadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
  static_cast<Probe*>(data)->timed_out = true;
}

}  // namespace

CaptureSources find_capture_sources(std::chrono::milliseconds limit) {
  pa_mainloop* loop = pa_mainloop_new();
  if (!loop) return CaptureSources::unknown;
  pa_mainloop_api* api = pa_mainloop_get_api(loop);
  pa_context* context = pa_context_new(api, "Kalemba");
  Probe probe;
  if (context) {
    pa_context_set_state_callback(context, on_state, &probe);
    timeval deadline;
    pa_timeval_add(pa_gettimeofday(&deadline), static_cast<pa_usec_t>(limit.count()) * PA_USEC_PER_MSEC);
    pa_time_event* timer = api->time_new(api, &deadline, on_deadline, &probe);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
      // Each iteration blocks until an event; the timer is one, so a silent server cannot hold the
      // loop past the limit.
      while (!probe.finished && !probe.timed_out)
        if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
    }
    if (probe.listing) {
      pa_operation_cancel(probe.listing);
      pa_operation_unref(probe.listing);
    }
    if (timer) api->time_free(timer);
    // Cleared first because disconnecting changes the state, which would call on_state again. The
    // timer and context go before the loop they belong to.
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
  pa_mainloop_free(loop);

  // A partial list does not count: two sources seen before the deadline still give unknown.
  if (!probe.answered) return CaptureSources::unknown;
  return probe.real_sources > 0 ? CaptureSources::present : CaptureSources::none;
}

}  // namespace kalemba
