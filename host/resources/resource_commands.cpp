/*
 * Connects the bridge's resource commands to the functions that fetch, download, list and read.
 * Each handler takes its arguments from Args, calls one of those functions with the shared
 * context, and returns either its value or its error. The handlers hold the context by shared_ptr,
 * so it lives as long as the bridge keeps them.
 */
#include "resource_commands.h"

#include "install_record.h"

namespace kalemba {

// Works as a parameter check: nullopt means the value is accepted, and a string is the reason for
// refusing it.
std::optional<std::string> is_catalog_entry(const Json& value) {
  auto entry = decode_catalog_entry(value);
  if (!entry) return entry.error();
  return std::nullopt;
}

void register_resource_commands(Bridge& bridge, std::shared_ptr<const ResourceContext> context) {
  bridge.add({"resources_catalog", Mode::Async, {}, [context](const Args&) -> Result<Output> {
                // The serial of the newest catalogue accepted is kept in the data folder.
                std::optional<std::filesystem::path> newest;
                // `newest` stays empty when there is no data folder function or it fails; the
                // catalogue is fetched all the same.
                if (context->data_dir)
                  if (auto dir = context->data_dir(); dir) newest = dir.value() / kNewestCatalogFile;
                auto catalog = fetch_catalog(context->server_url, context->http, context->public_key, newest);
                if (!catalog) return std::move(catalog).take_error();
                return Json(catalog_json(catalog.value()));
              }});

  bridge.add({"resources_installed", Mode::Sync, {}, [context](const Args&) -> Result<Output> {
                return Json(installed_resources(context->data_dir));
              }});

  bridge.add({"download_resource",
              Mode::Async,
              {{"key", ParamKind::String},
               {"entry", ParamKind::Object, is_catalog_entry},
               {"onProgress", ParamKind::Channel}},
              [context](const Args& args) -> Result<Output> {
                // The check gives back only a verdict, so the entry is decoded again here to get
                // its value.
                auto entry = decode_catalog_entry(args.json("entry"));
                if (!entry) return error("invalid_args", entry.error());  // the bridge has checked it
                // The sink below refers to this local variable, so it must not be called after the
                // handler has returned.
                const Channel channel = args.channel("onProgress");
                // Progress is best effort: a page that is gone does not stop the download.
                ProgressSink progress = [&channel](std::uint64_t downloaded, std::uint64_t total) {
                  // Whatever send throws ends here; let through, it would unwind into
                  // download_resource.
                  try {
                    channel.send(Json{{"downloaded", downloaded}, {"total", total}});
                  } catch (...) {
                  }
                };
                auto done = download_resource(*context, args.string("key"), entry.value(), progress);
                if (!done) return std::move(done).take_error();
                return Json(nullptr);
              }});

  bridge.add({"read_resource", Mode::Sync, {{"key", ParamKind::String}},
              [context](const Args& args) -> Result<Output> {
                auto bytes = read_resource(*context, args.string("key"));
                if (!bytes) return std::move(bytes).take_error();
                return Bytes{std::move(bytes).value()};
              }});
}

}  // namespace kalemba
