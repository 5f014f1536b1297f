/*
 * Reaches the ONNX Runtime C API through a function table found with dlopen and dlsym, and turns
 * failed statuses into std::expected errors. Building a session or wrapping a tensor goes through
 * runtime(), which loads the library and its environment once per process and keeps the outcome,
 * good or bad. Code that already holds a tensor or session uses loaded(), which relies on that
 * earlier success. Session creation applies the options, creates the session and reads its input
 * and output names; run() then borrows the input values and hands back owned output tensors.
 */
#include "runtime/onnx_runtime.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <cstdlib>
#include <mutex>
#include <system_error>

#include "runtime/logging.h"
#include "runtime/resource_dir.h"
#include "paths/path_key.h"

// Opaque handles of the runtime's C API; we only pass pointers around.
struct OrtEnv;
struct OrtStatus;
struct OrtSessionOptions;
struct OrtMemoryInfo;
struct OrtTensorTypeAndShapeInfo;
struct OrtAllocator;
struct OrtRunOptions;

namespace marl_core::runtime {
namespace {

// Version of the C API table we ask for; the shipped runtime serves 1..30.
constexpr std::uint32_t kApiVersion = 30;

// Slots of the function table (append-only array of function pointers).
enum Slot : std::size_t {
  // Each value is an index into the table, so it must equal the function's position in the C API
  // struct; a wrong number would call another function through the wrong signature.
  kGetErrorMessage = 2,
  kCreateEnvWithCustomLogger = 4,
  kDisableTelemetryEvents = 6,
  kCreateSession = 7,
  kCreateSessionFromArray = 8,
  kRun = 9,
  kCreateSessionOptions = 10,
  kDisableMemPattern = 17,
  kSetIntraOpNumThreads = 24,
  kSetInterOpNumThreads = 25,
  kSessionGetInputCount = 30,
  kSessionGetOutputCount = 31,
  kSessionGetInputName = 36,
  kSessionGetOutputName = 37,
  kCreateTensorWithDataAsOrtValue = 49,
  kGetTensorMutableData = 51,
  kGetTensorElementType = 60,
  kGetDimensionsCount = 61,
  kGetDimensions = 62,
  kGetTensorTypeAndShape = 65,
  kCreateCpuMemoryInfo = 69,
  kAllocatorFree = 76,
  kGetAllocatorWithDefaultOptions = 78,
  kReleaseStatus = 93,
  kReleaseMemoryInfo = 94,
  kReleaseSession = 95,
  kReleaseValue = 96,
  kReleaseTensorTypeAndShapeInfo = 99,
  kReleaseSessionOptions = 100,
};

// Must keep the layout of the C API's OrtApiBase: two function pointers, in this order.
struct ApiBase {
  const void* (*get_api)(std::uint32_t version);
  const char* (*get_version_string)();
};

using LoggingFn = void (*)(void* param, int severity, const char* category, const char* log_id,
                           const char* code_location, const char* message);

// The loaded library, its function table and the process's environment.
// Created once and never freed: sessions may outlive any owner we could pick.
struct Runtime {
  // Stays open after a successful load, because the table and the functions it points to live
  // inside the library.
  void* library = nullptr;
  // The API struct seen as an array: it holds nothing but function pointers, so member n is
  // table[n].
  void* const* table = nullptr;
  OrtEnv* env = nullptr;

  // Fn must spell out the exact signature of the slot's C function. The cast hides a mismatch from
  // the compiler, and the call would then be undefined behaviour.
  template <typename Fn>
  Fn fn(Slot slot) const {
    return reinterpret_cast<Fn>(table[slot]);
  }
};

// Separate from g_load_once, so the path can be bound and queried without opening the library.
// load_runtime passes through this flag while it holds the other; the reverse nesting must not be
// added, or the two could deadlock.
std::once_flag g_setup_once;
std::filesystem::path g_library_path;  // written once under g_setup_once

std::once_flag g_load_once;
// Set as the last step of load_runtime, so null means that loading failed or has not run yet.
const Runtime* g_runtime = nullptr;
// Kept for later callers: load_runtime returns normally on failure, so call_once counts it as done
// and does not try again.
std::string g_load_error;

void forward_log(void*, int severity, const char*, const char*, const char*, const char* message) {
  // Looked up on the first line only; later lines reuse the logger, whichever thread they come
  // from.
  static const auto log = logger_for("marl_core::runtime");
  // The runtime's levels: 0 verbose, 1 info, 2 warning, 3 error, 4 fatal.
  const auto level = severity >= 3   ? spdlog::level::err
                     : severity == 2 ? spdlog::level::warn
                                     : spdlog::level::debug;
  log->log(level, "onnxruntime: {}", message ? message : "");
}

// Consumes a non-null status. The message belongs to the status, so it is copied into a string
// before the release; the caller must not use the status afterwards.
std::string take_status(const Runtime& rt, OrtStatus* status) {
  std::string text = rt.fn<const char* (*)(const OrtStatus*)>(kGetErrorMessage)(status);
  rt.fn<void (*)(OrtStatus*)>(kReleaseStatus)(status);
  return text;
}

// Runs once, under g_load_once: bind the path, open the library, fetch the table, create the
// environment, publish. A step that fails stores its message and returns before g_runtime is set.
void load_runtime() {
  ensure_onnx_runtime_initialised();
  if (g_library_path.empty()) {
    // Asked again only to learn the reason, since the set-up keeps the path and drops the error.
    // If this second lookup succeeds, the message falls back to "library not found".
    auto why = resource_library_path(kOnnxRuntimeLibraryName);
    g_load_error = fmt::format("ONNX Runtime is unavailable: {}",
                               why ? std::string("library not found") : why.error().message);
    return;
  }
  // The shipped runtime starts its telemetry while it creates the
  // environment, before DisableTelemetryEvents can reach it: a device id and
  // queued events under $HOME/.cache/Microsoft, a debug log and a session
  // file in $TMPDIR. This variable keeps it from starting at all. It is set
  // before the library runs any code; a process loads the runtime before it
  // starts threads that read the environment.
  ::setenv("ORT_DISABLE_TELEMETRY", "1", 1);
  // RTLD_NOW resolves the library's functions here, so an unresolved one is reported as a load
  // error and not at some later call. RTLD_LOCAL keeps its symbols from serving libraries that are
  // loaded afterwards.
  void* lib = dlopen(g_library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = dlerror();
    g_load_error = fmt::format("Failed to load ONNX Runtime from {}: {}",
                               paths::path_in_message(g_library_path),
                               why ? why : "unknown error");
    return;
  }
  // The one symbol looked up by name. A missing symbol, a null base and a version the library does
  // not serve all end as a null table and share one message.
  auto get_base = reinterpret_cast<const ApiBase* (*)()>(dlsym(lib, "OrtGetApiBase"));
  const ApiBase* base = get_base ? get_base() : nullptr;
  const void* table = base ? base->get_api(kApiVersion) : nullptr;
  if (!table) {
    g_load_error = fmt::format("ONNX Runtime at {} does not offer API version {}",
                               paths::path_in_message(g_library_path), kApiVersion);
    dlclose(lib);
    return;
  }
  // Built before the environment exists because fn() needs the table to create it; env is filled
  // in on success.
  auto* rt = new Runtime{lib, static_cast<void* const*>(table), nullptr};
  OrtEnv* env = nullptr;
  // Warnings and above reach our log; the rest is dropped by the runtime.
  if (OrtStatus* st = rt->fn<OrtStatus* (*)(LoggingFn, void*, int, const char*, OrtEnv**)>(
          kCreateEnvWithCustomLogger)(&forward_log, nullptr, 2, "default", &env)) {
    // take_status calls through rt's table, so the message has to be taken before the delete.
    g_load_error =
        fmt::format("Failed to create the ONNX Runtime environment: {}", take_status(*rt, st));
    delete rt;
    return;
  }
  rt->env = env;
  // MarlPdf works offline: no usage events, whatever the runtime's default.
  if (OrtStatus* st = rt->fn<OrtStatus* (*)(const OrtEnv*)>(kDisableTelemetryEvents)(env)) {
    // A refusal here does not stop the load; the call just releases the status, and its text is
    // dropped.
    take_status(*rt, st);
  }
  g_runtime = rt;
}

// The gate for code that may be the first to need the runtime. Threads that arrive during the load
// wait in call_once until it ends, then see the same pointer or get a copy of the same error.
std::expected<const Runtime*, OrtError> runtime() {
  std::call_once(g_load_once, load_runtime);
  if (!g_runtime) return std::unexpected(OrtError{g_load_error});
  return g_runtime;
}

// The runtime, for objects that can only exist after it was loaded.
const Runtime& loaded() { return *g_runtime; }

// The C API reports success as a null status. A non-null one is consumed here, so callers must not
// release it themselves.
std::expected<void, OrtError> check(const Runtime& rt, OrtStatus* status) {
  if (!status) return {};
  return std::unexpected(OrtError{take_status(rt, status)});
}

// unique_ptr skips its deleter for null, so this runs only for options that were really created,
// which means that loaded() has a runtime to return.
struct OptionsRelease {
  void operator()(OrtSessionOptions* o) const {
    loaded().fn<void (*)(OrtSessionOptions*)>(kReleaseSessionOptions)(o);
  }
};

std::expected<std::unique_ptr<OrtSessionOptions, OptionsRelease>, OrtError> make_options(
    const Runtime& rt, const SessionSettings& s) {
  OrtSessionOptions* raw = nullptr;
  if (auto r = check(rt, rt.fn<OrtStatus* (*)(OrtSessionOptions**)>(kCreateSessionOptions)(&raw));
      !r)
    return std::unexpected(r.error());
  // Owned before the setters run, so an early error return still releases the options.
  std::unique_ptr<OrtSessionOptions, OptionsRelease> options(raw);
  using SetInt = OrtStatus* (*)(OrtSessionOptions*, int);
  // Zero and negative counts skip the setter, which leaves the runtime's default in force.
  if (s.intra_op_threads > 0) {
    if (auto r = check(rt, rt.fn<SetInt>(kSetIntraOpNumThreads)(raw, s.intra_op_threads)); !r)
      return std::unexpected(r.error());
  }
  if (s.inter_op_threads > 0) {
    if (auto r = check(rt, rt.fn<SetInt>(kSetInterOpNumThreads)(raw, s.inter_op_threads)); !r)
      return std::unexpected(r.error());
  }
  // The runtime has memory patterns on by default, so only switching them off takes a call.
  if (!s.memory_pattern) {
    if (auto r = check(rt, rt.fn<OrtStatus* (*)(OrtSessionOptions*)>(kDisableMemPattern)(raw)); !r)
      return std::unexpected(r.error());
  }
  return options;
}

// Builds a session with the options of `settings`; `create` is the ORT
// constructor call for one model source, given the runtime, the options and
// the slot for the new session.
template <typename Create>
std::expected<OrtSession*, OrtError> new_session(const SessionSettings& settings, Create create) {
  auto rt = runtime();
  if (!rt) return std::unexpected(rt.error());
  const Runtime& r = **rt;
  auto options = make_options(r, settings);
  if (!options) return std::unexpected(options.error());
  OrtSession* raw = nullptr;
  if (auto c = check(r, create(r, options->get(), &raw)); !c) return std::unexpected(c.error());
  // Not owned yet: the create functions must put it into an OrtSessionHandle at once. The options
  // are released on return, which the C API allows once the session exists.
  return raw;
}

}  // namespace

// Only finds and stores the path; opening the library is left to load_runtime. The path does not
// change after this, so code that has passed through here can read it without a lock.
void ensure_onnx_runtime_initialised() {
  std::call_once(g_setup_once, [] {
    // Absolute path inside the resource folder, or nothing (then session
    // builds report the missing library instead of searching the system).
    if (auto path = resource_library_path(kOnnxRuntimeLibraryName)) g_library_path = *path;
  });
}

// Runs the set-up first, so the answer does not depend on whether a session was built before.
std::filesystem::path onnx_runtime_library_path() {
  ensure_onnx_runtime_initialised();
  return g_library_path;
}

// ---- tensors ---------------------------------------------------------------

OrtTensor::OrtTensor(OrtValue* value) : value_(value) {}

// Serves run outputs and wrapped inputs alike. For a wrapped input it frees the runtime's value
// object but not the caller's buffer.
void OrtTensor::Release::operator()(OrtValue* v) const {
  loaded().fn<void (*)(OrtValue*)>(kReleaseValue)(v);
}

// Checks the buffer against the shape, then builds a CPU tensor over it. For example, Float with
// shape {1, 3, 4} gives count 12 and width 4, so bytes must be 48.
std::expected<OrtTensor, OrtError> OrtTensor::wrap(void* data, std::size_t bytes,
                                                   std::span<const std::int64_t> shape,
                                                   TensorElement element) {
  // A tensor may be wrapped before a session exists, so this goes through the loading gate and not
  // through loaded().
  auto rt = runtime();
  if (!rt) return std::unexpected(rt.error());
  const Runtime& r = **rt;
  // UInt8 takes the final 1. A kind added to TensorElement would land there too, so a wider one
  // needs its own case here.
  std::size_t width = element == TensorElement::Float || element == TensorElement::Int32 ? 4
                      : element == TensorElement::Int64                                  ? 8
                                                                                         : 1;
  // Starting at 1 makes an empty shape count as one element, a scalar. A zero dimension brings the
  // count to 0, which then matches only an empty buffer.
  std::size_t count = 1;
  for (auto d : shape) {
    if (d < 0) return std::unexpected(OrtError{"tensor shape has a negative dimension"});
    count *= static_cast<std::size_t>(d);
  }
  if (count * width != bytes) {
    return std::unexpected(OrtError{fmt::format(
        "tensor data of {} bytes does not match a shape of {} elements", bytes, count)});
  }
  OrtMemoryInfo* info = nullptr;
  if (auto c = check(
          r, r.fn<OrtStatus* (*)(int, int, OrtMemoryInfo**)>(kCreateCpuMemoryInfo)(1, 0, &info));
      !c)
    return std::unexpected(c.error());
  OrtValue* value = nullptr;
  OrtStatus* st =
      r.fn<OrtStatus* (*)(const OrtMemoryInfo*, void*, std::size_t, const std::int64_t*,
                          std::size_t, int, OrtValue**)>(kCreateTensorWithDataAsOrtValue)(
          info, data, bytes, shape.data(), shape.size(), static_cast<int>(element), &value);
  // Released before the status is looked at, so the failure path frees it too.
  r.fn<void (*)(OrtMemoryInfo*)>(kReleaseMemoryInfo)(info);
  if (auto c = check(r, st); !c) return std::unexpected(c.error());
  return OrtTensor(value);
}

namespace {
struct ShapeInfoRelease {
  void operator()(OrtTensorTypeAndShapeInfo* i) const {
    loaded().fn<void (*)(OrtTensorTypeAndShapeInfo*)>(kReleaseTensorTypeAndShapeInfo)(i);
  }
};

// v must not be null; shape() and element_type() test value_ before they call this. The info is an
// object of its own, which the returned pointer releases.
std::expected<std::unique_ptr<OrtTensorTypeAndShapeInfo, ShapeInfoRelease>, OrtError> shape_info(
    const OrtValue* v) {
  const Runtime& r = loaded();
  OrtTensorTypeAndShapeInfo* info = nullptr;
  if (auto c = check(r, r.fn<OrtStatus* (*)(const OrtValue*, OrtTensorTypeAndShapeInfo**)>(
                            kGetTensorTypeAndShape)(v, &info));
      !c)
    return std::unexpected(c.error());
  return std::unique_ptr<OrtTensorTypeAndShapeInfo, ShapeInfoRelease>(info);
}
}  // namespace

std::expected<std::vector<std::int64_t>, OrtError> OrtTensor::shape() const {
  // A default-constructed or moved-from tensor holds no value. That is an error, because an empty
  // list already means a scalar.
  if (!value_) return std::unexpected(OrtError{"empty tensor"});
  auto info = shape_info(value_.get());
  if (!info) return std::unexpected(info.error());
  const Runtime& r = loaded();
  std::size_t rank = 0;
  if (auto c = check(r, r.fn<OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, std::size_t*)>(
                            kGetDimensionsCount)(info->get(), &rank));
      !c)
    return std::unexpected(c.error());
  // The rank is asked for first, so that dims has exactly the room the next call fills.
  std::vector<std::int64_t> dims(rank);
  if (auto c = check(
          r, r.fn<OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, std::int64_t*, std::size_t)>(
                 kGetDimensions)(info->get(), dims.data(), rank));
      !c)
    return std::unexpected(c.error());
  return dims;
}

// Gives the runtime's plain number, since a tensor may hold a kind that TensorElement does not
// name.
std::expected<int, OrtError> OrtTensor::element_type() const {
  if (!value_) return std::unexpected(OrtError{"empty tensor"});
  auto info = shape_info(value_.get());
  if (!info) return std::unexpected(info.error());
  const Runtime& r = loaded();
  int type = 0;
  if (auto c = check(r, r.fn<OrtStatus* (*)(const OrtTensorTypeAndShapeInfo*, int*)>(
                            kGetTensorElementType)(info->get(), &type));
      !c)
    return std::unexpected(c.error());
  return type;
}

// Common base of floats() and int64s(). Comparing the stored type with want is what makes their
// casts of the untyped pointer valid. The second member of the pair counts elements, not bytes.
std::expected<std::pair<const void*, std::size_t>, OrtError> OrtTensor::raw(
    TensorElement want) const {
  auto type = element_type();
  if (!type) return std::unexpected(type.error());
  if (*type != static_cast<int>(want)) {
    return std::unexpected(OrtError{
        fmt::format("tensor holds element type {}, expected {}", *type, static_cast<int>(want))});
  }
  auto dims = shape();
  if (!dims) return std::unexpected(dims.error());
  std::size_t count = 1;
  // Dimensions {2, 3} give 6 and a scalar's empty list gives 1. A negative dimension turns the
  // count into 0, so no huge value comes out of the cast.
  for (auto d : *dims) count *= d < 0 ? 0 : static_cast<std::size_t>(d);
  const Runtime& r = loaded();
  void* data = nullptr;
  if (auto c = check(
          r, r.fn<OrtStatus* (*)(OrtValue*, void**)>(kGetTensorMutableData)(value_.get(), &data));
      !c)
    return std::unexpected(c.error());
  // Without this, the spans built from a null pointer could claim elements.
  if (!data) count = 0;
  return std::pair<const void*, std::size_t>{data, count};
}

std::expected<std::span<const float>, OrtError> OrtTensor::floats() const {
  auto r = raw(TensorElement::Float);
  if (!r) return std::unexpected(r.error());
  return std::span<const float>(static_cast<const float*>(r->first), r->second);
}

std::expected<std::span<const std::int64_t>, OrtError> OrtTensor::int64s() const {
  auto r = raw(TensorElement::Int64);
  if (!r) return std::unexpected(r.error());
  return std::span<const std::int64_t>(static_cast<const std::int64_t*>(r->first), r->second);
}

// ---- sessions --------------------------------------------------------------

OrtSessionHandle::OrtSessionHandle(OrtSession* s) : session_(s) {}

void OrtSessionHandle::Release::operator()(OrtSession* s) const {
  loaded().fn<void (*)(OrtSession*)>(kReleaseSession)(s);
}

std::expected<OrtSessionHandle, OrtError> OrtSessionHandle::create_from_file(
    const std::filesystem::path& model, const SessionSettings& settings) {
  auto raw = new_session(settings, [&](const Runtime& r, const OrtSessionOptions* options,
                                       OrtSession** out) {
    // The path goes over as a plain char string, which fits because path::c_str() yields char on
    // Linux.
    return r.fn<OrtStatus* (*)(const OrtEnv*, const char*, const OrtSessionOptions*, OrtSession**)>(
        kCreateSession)(r.env, model.c_str(), options, out);
  });
  if (!raw) return std::unexpected(raw.error());
  // Owns the session from here on, so a failure in read_names releases it on return.
  OrtSessionHandle handle(*raw);
  if (auto n = handle.read_names(); !n) return std::unexpected(n.error());
  return handle;
}

std::expected<OrtSessionHandle, OrtError> OrtSessionHandle::create_from_bytes(
    std::span<const std::byte> model, const SessionSettings& settings) {
  auto raw = new_session(
      settings, [&](const Runtime& r, const OrtSessionOptions* options, OrtSession** out) {
        // Pointer and length go over unchecked, so an empty or malformed model comes back as the
        // runtime's own error.
        return r.fn<OrtStatus* (*)(const OrtEnv*, const void*, std::size_t,
                                   const OrtSessionOptions*, OrtSession**)>(
            kCreateSessionFromArray)(r.env, model.data(), model.size(), options, out);
      });
  if (!raw) return std::unexpected(raw.error());
  OrtSessionHandle handle(*raw);
  if (auto n = handle.read_names(); !n) return std::unexpected(n.error());
  return handle;
}

// Copies the names once at creation, so input_names() and output_names() need no call into the
// runtime. It appends to both lists, so a second run on the same handle would double them.
std::expected<void, OrtError> OrtSessionHandle::read_names() {
  const Runtime& r = loaded();
  OrtAllocator* alloc = nullptr;
  if (auto c =
          check(r, r.fn<OrtStatus* (*)(OrtAllocator**)>(kGetAllocatorWithDefaultOptions)(&alloc));
      !c)
    return std::unexpected(c.error());
  using CountFn = OrtStatus* (*)(const OrtSession*, std::size_t*);
  using NameFn = OrtStatus* (*)(const OrtSession*, std::size_t, OrtAllocator*, char**);
  // The two slots must belong together, both for inputs or both for outputs. On an error, names
  // already read stay in out, but the create functions then discard the whole handle.
  auto read = [&](Slot count_slot, Slot name_slot,
                  std::vector<std::string>& out) -> std::expected<void, OrtError> {
    std::size_t n = 0;
    if (auto c = check(r, r.fn<CountFn>(count_slot)(session_.get(), &n)); !c) return c;
    for (std::size_t i = 0; i < n; ++i) {
      char* name = nullptr;
      if (auto c = check(r, r.fn<NameFn>(name_slot)(session_.get(), i, alloc, &name)); !c) return c;
      // Copied before the free below, because the C string is memory from alloc.
      out.emplace_back(name ? name : "");
      // The name is already copied, so a failed free is not passed on; its status is just
      // released.
      if (OrtStatus* st = r.fn<OrtStatus* (*)(OrtAllocator*, void*)>(kAllocatorFree)(alloc, name))
        take_status(r, st);
    }
    return {};
  };
  if (auto c = read(kSessionGetInputCount, kSessionGetInputName, input_names_); !c) return c;
  return read(kSessionGetOutputCount, kSessionGetOutputName, output_names_);
}

// Names and tensors pair up by position: input_names[i] labels inputs[i], and result i belongs to
// output_names[i].
std::expected<std::vector<OrtTensor>, OrtError> OrtSessionHandle::run(
    std::span<const std::string> input_names, std::span<const OrtTensor* const> inputs,
    std::span<const std::string> output_names) {
  const Runtime& r = loaded();
  // The C call takes a single count for both input arrays, so a shorter names list would be read
  // past its end.
  if (input_names.size() != inputs.size())
    return std::unexpected(OrtError{"input names and tensors differ in number"});
  std::vector<const char*> in_names;
  std::vector<const OrtValue*> in_values;
  // Collects borrowed pointers only: the strings and tensors behind the spans must stay alive and
  // unchanged until the call returns. Each inputs[i] is dereferenced, so it must not be null.
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    in_names.push_back(input_names[i].c_str());
    in_values.push_back(inputs[i]->get());
  }
  std::vector<const char*> out_names;
  for (const auto& n : output_names) out_names.push_back(n.c_str());
  // A null slot asks the runtime to allocate that output itself.
  std::vector<OrtValue*> outs(output_names.size(), nullptr);
  OrtStatus* st = r.fn<OrtStatus* (*)(OrtSession*, const OrtRunOptions*, const char* const*,
                                      const OrtValue* const*, std::size_t, const char* const*,
                                      std::size_t, OrtValue**)>(kRun)(
      session_.get(), nullptr, in_names.data(), in_values.data(), in_values.size(),
      out_names.data(), out_names.size(), outs.data());
  std::vector<OrtTensor> result;
  result.reserve(outs.size());
  for (OrtValue* v : outs) result.emplace_back(v);  // owns whatever was produced
  // Checked only after the wrapping above, so that on failure result releases the outputs that
  // were already made. Slots left null became empty tensors, which need no release.
  if (auto c = check(r, st); !c) return std::unexpected(c.error());
  return result;
}

}  // namespace marl_core::runtime
