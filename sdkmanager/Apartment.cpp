#include "sdkmanager/Apartment.h"
#include "platform/trace/Discard.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include <QCoreApplication>
#include <QThread>

#include "ddmodel/context/ThreadHome.h"
#include "platform/com/ComCreate.h"
#include "platform/loop/CrossThread.h"
#include "platform/loop/ThreadWait.h"
#include "platform/qtloop/QtLoop.h"
#include "platform/trace/IgnoredFailure.h"
#include "sdkmanager/ModuleProxy.h"

namespace kv::sdk {

struct CPRXAxApartment::Shared {
  enum class State { Starting, Ready, Failed, Ended };
  std::mutex mutex;
  std::function<void()> wakeStarter;  // wakes the thread that waits for the start
  State state = State::Starting;
  std::shared_ptr<kv::LoopEndpoint> endpoint;    // the apartment's loop while it runs
  std::optional<kv::context::CThreadHome> home;  // the same, with the marshal time-out
};

class CPRXAxApartment::Thread final : public QThread {
public:
  explicit Thread(std::shared_ptr<Shared> shared) : m_Shared(std::move(shared)) {}

  void run() override {
    try {
      if (!QCoreApplication::instance()) throw std::logic_error("no Qt application");
      kv::QtLoop loop;
      kv::ScopedCurrentLoop current(loop);
      kv::ScopedEndpoint endpoint(loop);
      {
        std::lock_guard<std::mutex> lock(m_Shared->mutex);
        m_Shared->home.emplace();
      }
      Report(Shared::State::Ready, endpoint.Endpoint());
      exec();
    } catch (...) {
      Report(Shared::State::Failed, nullptr);
    }
    Report(Shared::State::Ended, nullptr);
    kv::ModuleUnlock();  // taken by StartApartment for the thread's life
  }

private:
  void Report(Shared::State state, std::shared_ptr<kv::LoopEndpoint> endpoint) {
    std::lock_guard<std::mutex> lock(m_Shared->mutex);
    if (state == Shared::State::Ended && m_Shared->state == Shared::State::Failed) return;
    m_Shared->state = state;
    m_Shared->endpoint = std::move(endpoint);
    if (m_Shared->wakeStarter) m_Shared->wakeStarter();
  }
  std::shared_ptr<Shared> m_Shared;
};

CPRXAxApartment::CPRXAxApartment()
    : m_Shared(std::make_shared<Shared>()), m_CallTimeout(kv::context::MarshalTimeout()) {}

CPRXAxApartment::~CPRXAxApartment() {
  if (!m_Thread) return;
  std::shared_ptr<kv::LoopEndpoint> endpoint;
  {
    std::lock_guard<std::mutex> lock(m_Shared->mutex);
    endpoint = m_Shared->endpoint;
  }
  // Ends the loop after what was posted before (the releases of its modules).
  if (!endpoint || !endpoint->Post([] { QThread::currentThread()->quit(); })) m_Thread->quit();
  if (m_Thread->wait(QDeadlineTimer(static_cast<qint64>(m_JoinTimeout)))) {
    delete m_Thread;
  } else {
    std::lock_guard<std::mutex> lock(OrphanMutex());
    Orphans().push_back(m_Thread);
  }
  kv::Discard(ReapEndedThreads());
}

std::mutex& CPRXAxApartment::OrphanMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<QThread*>& CPRXAxApartment::Orphans() {
  static auto* orphans = new std::vector<QThread*>();  // reachable for as long as a thread may run
  return *orphans;
}

size_t CPRXAxApartment::ReapEndedThreads() {
  std::lock_guard<std::mutex> lock(OrphanMutex());
  std::vector<QThread*>& orphans = Orphans();
  for (auto it = orphans.begin(); it != orphans.end();) {
    if (!(*it)->isFinished()) {
      ++it;
      continue;
    }
    (*it)->wait();
    delete *it;
    it = orphans.erase(it);
  }
  return orphans.size();
}

bool CPRXAxApartment::IsRunning() const {
  std::lock_guard<std::mutex> lock(m_Shared->mutex);
  return m_Thread && m_Shared->state == Shared::State::Ready;
}

void CPRXAxApartment::SetTimeouts(uint32_t ready, uint32_t call, uint32_t join) {
  m_ReadyTimeout = ready;
  m_CallTimeout = call;
  m_JoinTimeout = join;
}

HRESULT CPRXAxApartment::StartApartment() {
  // A start under way (this call nested in the wait below, through the loop) waits for it too, so
  // that a module is never asked of a thread that is not ready yet.
  if (m_Thread) {
    WaitUntilStarted();
    return 1;
  }
  kv::Discard(ReapEndedThreads());
  try {
    m_Thread = new Thread(m_Shared);
  } catch (...) {
    kv::IgnoreFailure();
    return E_FAIL;
  }
  {
    std::lock_guard<std::mutex> lock(m_Shared->mutex);
    m_Shared->wakeStarter = kv::ThisThreadWake();
  }
  kv::ModuleLock();
  m_Thread->start();
  return WaitUntilStarted() ? S_OK : E_FAIL;
}

bool CPRXAxApartment::WaitUntilStarted() {
  // The manager's thread serves its loop meanwhile (input, timers and calls keep running, as in
  // every cross-thread call of the manager); a thread without a loop only waits.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_ReadyTimeout);
  kv::WaitUntil(
      [&] {
        std::lock_guard<std::mutex> lock(m_Shared->mutex);
        return m_Shared->state != Shared::State::Starting;
      },
      deadline);
  std::lock_guard<std::mutex> lock(m_Shared->mutex);
  return m_Shared->state == Shared::State::Ready;
}

namespace {

// The creation's result, shared with the call on the apartment thread.
struct Creation {
  std::mutex mutex;
  bool abandoned = false;  // the caller stopped waiting
  HRESULT hr = E_FAIL;
  kv::ComPtr<ISDKModule> module;
};

}  // namespace

HRESULT CPRXAxApartment::CreateModule(const std::string& progId, kv::ComPtr<ISDKModule>* module) {
  if (!m_Thread) return E_ACCESSDENIED;
  if (progId.empty() || !module || *module) return E_INVALIDARG;
  std::shared_ptr<kv::LoopEndpoint> endpoint;
  std::optional<kv::context::CThreadHome> home;
  {
    std::lock_guard<std::mutex> lock(m_Shared->mutex);
    endpoint = m_Shared->endpoint;
    home = m_Shared->home;
  }
  if (!endpoint || !endpoint->IsOpen() || !home) return E_FAIL;

  auto creation = std::make_shared<Creation>();
  const kv::InvokeResult how = kv::Invoke(
      endpoint,
      [creation, progId] {
        kv::ComPtr<IUnknown> object;
        HRESULT hr = kv::CreateInstance(progId, &object);
        kv::ComPtr<ISDKModule> made;
        if (FAILED(hr) || !object) hr = E_FAIL;  // unknown ProgID or a failed creation
        if (SUCCEEDED(hr)) hr = object->QueryInterface(ISDKModule::kIid, made.ReleaseAndGetVoidAddressOf());
        object = nullptr;
        std::lock_guard<std::mutex> lock(creation->mutex);
        creation->hr = hr;
        if (!creation->abandoned) creation->module = std::move(made);
        // else: released here, on its own thread
      },
      m_CallTimeout);

  kv::ComPtr<ISDKModule> made;
  HRESULT hr = E_FAIL;
  {
    std::lock_guard<std::mutex> lock(creation->mutex);
    if (how == kv::InvokeResult::Done) {
      hr = creation->hr;
      made = std::move(creation->module);
    } else {
      creation->abandoned = true;
      made = std::move(creation->module);  // finished just after the wait gave up
    }
  }
  if (how != kv::InvokeResult::Done) {
    if (made) ReleaseOn(endpoint, std::move(made));
    return E_FAIL;
  }
  if (FAILED(hr)) return hr;
  if (!made) return E_FAIL;
  *module = MakeModuleProxy(std::move(made), *home);
  return *module ? S_OK : E_OUTOFMEMORY;
}

}  // namespace kv::sdk
