// The sink of Outlook's application events.
#include "adapters/outlook/outlook_app_events.h"

#include "adapters/outlook/net_entry.h"
#include "adapters/outlook/net_errors.h"

// Only kDispatchQuit is acted on. Every other event is answered with kOk and ignored.
class AppEventsSink final
    : public objects::RefCounted<AppEventsSink, objects::EventSink, objects::kIidEventSink> {
 public:
  objects::HResult Invoke(int32_t dispatchId, objects::Variant*, uint32_t) override {
    if (dispatchId == kDispatchQuit) OL_OnOutlookQuit();
    return objects::kOk;
  }
  uint32_t cookie = 0;  // 0 while not connected
};

namespace {

// The application's connection point for its events; NULL when it cannot be had.
objects::ConnectionPoint* EventsPoint(objects::Unknown* application, objects::HResult* result) {
  // The container is released once the point is found. A returned point carries a reference the
  // caller must release, and *result holds the failing code otherwise.
  void* out = nullptr;
  *result = application->QueryInterface(objects::kIidConnectionPointContainer, &out);
  if (objects::Failed(*result) || out == nullptr) return nullptr;
  auto* container = static_cast<objects::ConnectionPointContainer*>(out);
  objects::ConnectionPoint* point = nullptr;
  *result = container->FindConnectionPoint(kIidApplicationEvents, &point);
  container->Release();
  return objects::Failed(*result) ? nullptr : point;
}

}  // namespace

// Throws kNetErrNoApplication when no running application is found. The sink starts with one
// reference, which the caller owns on success and which is released before throwing on failure.
// When the point is null but the result succeeded, kFail is thrown.
AppEventsSink* OL_ConnectAppEvents() {
  objects::Unknown* application = nullptr;
  if (objects::Failed(objects::GetActiveObject(kClassOutlookApplication, &application)) ||
      application == nullptr)
    throw AdInternetErr(kNetErrNoApplication);
  objects::HResult result = objects::kOk;
  objects::ConnectionPoint* point = EventsPoint(application, &result);
  application->Release();
  auto* sink = new AppEventsSink;
  if (point != nullptr) {
    result = point->Advise(sink, &sink->cookie);
    point->Release();
  }
  if (point == nullptr || objects::Failed(result)) {
    sink->Release();
    throw AdInternetErr::FromHresult(objects::Failed(result) ? result : objects::kFail);
  }
  return sink;
}

// Unadvise happens only when the sink is connected and the application is still running. The
// cookie is reset and the sink's reference dropped in every case, so the pointer must not be used
// afterwards.
void OL_DisconnectAppEvents(AppEventsSink* sink) {
  if (sink == nullptr) return;
  objects::Unknown* application = nullptr;
  if (sink->cookie != 0 &&
      !objects::Failed(objects::GetActiveObject(kClassOutlookApplication, &application)) &&
      application != nullptr) {
    objects::HResult result = objects::kOk;
    if (objects::ConnectionPoint* point = EventsPoint(application, &result); point != nullptr) {
      point->Unadvise(sink->cookie);
      point->Release();
    }
    application->Release();
  }
  sink->cookie = 0;
  sink->Release();
}

void OL_OnOutlookQuit() { OL_Shutdown(0); }
