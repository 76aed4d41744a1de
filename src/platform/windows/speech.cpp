// Speech through JAWS's COM automation object, the screen reader's own speech.
#include <windows.h>
// after windows.h, which it needs
#include <oleauto.h>

#ifdef _MSC_VER
#pragma comment(lib, "ole32.lib")
#pragma comment(lib, "oleaut32.lib")
#endif

#include <chrono>

#include "base/utf8.hpp"
#include "platform/queued_speech.hpp"
#include "platform/windows/wide_text.hpp"

namespace ferrow::platform {
namespace {
using Clock = std::chrono::steady_clock;
// Texts that arrive while a new attempt must still wait are dropped.
constexpr auto RECONNECT_PAUSE = std::chrono::seconds(5);

// Holds one automation object, connected by the first text and kept until a call fails. COM is
// initialised per thread, so construction, say and destruction belong on the same thread.
class JawsSpeechService final : public SpeechService {
 public:
  JawsSpeechService() { com_ready_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
  ~JawsSpeechService() override {
    // The object has to go before COM is shut down. CoUninitialize is called only to match an
    // initialisation that succeeded.
    release();
    if (com_ready_) CoUninitialize();
  }

  void say(const std::string& text) override {
    if (!connected()) return;
    if (!say_string(text)) {
      release();  // JAWS may have been restarted: the next text connects again
    }
  }

 private:
  bool connected() {
    if (jaws_) return true;
    if (!com_ready_ || Clock::now() < next_attempt_) return false;
    // Set before trying, so failed attempts count too. The pause runs from the last attempt, not
    // from the loss: connected at 0 s and lost at 2 s, it retries from 5 s on; lost at 60 s, the
    // next text retries at once.
    next_attempt_ = Clock::now() + RECONNECT_PAUSE;
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(L"FreedomSci.JawsApi", &clsid))) return false;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch,
                                reinterpret_cast<void**>(&jaws_)))) {
      jaws_ = nullptr;
      return false;
    }
    LPOLESTR name = const_cast<LPOLESTR>(L"SayString");
    // The method's id is looked up once per connection and reused for each text.
    if (FAILED(jaws_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &say_id_))) {
      release();
      return false;
    }
    return true;
  }

  // SayString(text, flush): flush false keeps speech in progress.
  bool say_string(const std::string& text) {
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    // Arguments go in reverse order.
    args[0].vt = VT_BOOL;
    args[0].boolVal = VARIANT_FALSE;
    args[1].vt = VT_BSTR;
    // Allocated here and freed by clearing args[1] after the call; the boolean owns nothing.
    args[1].bstrVal = SysAllocString(wide(text).c_str());
    DISPPARAMS params{args, nullptr, 2, 0};
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = jaws_->Invoke(say_id_, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                               &result, nullptr, nullptr);
    VariantClear(&result);
    VariantClear(&args[1]);
    // Only a failed call counts; what SayString itself returned is discarded.
    return SUCCEEDED(hr);
  }

  void release() {
    if (jaws_) jaws_->Release();
    // Null is what makes connected() try again, and a second release harmless.
    jaws_ = nullptr;
  }

  bool com_ready_ = false;
  IDispatch* jaws_ = nullptr;
  DISPID say_id_ = 0;
  Clock::time_point next_attempt_{};
};
}  // namespace

std::unique_ptr<SpeechOutput> make_speech_output() {
  // The queue gets a factory rather than a finished service, so COM is initialised on whichever
  // thread calls it.
  return make_queued_speech_output([] { return std::make_unique<JawsSpeechService>(); });
}

}  // namespace ferrow::platform
