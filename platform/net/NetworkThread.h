#pragma once
// Internal to platform/net: one HTTP exchange on the network thread, and the
// awaiter that suspends a coroutine until it is done. No Qt here.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/async/TimeSpan.h"
#include "platform/async/detail/Suspended.h"
#include "platform/net/HttpClient.h"

namespace plat::detail {

class HttpCall;

// What a client sets for its requests.
struct HttpCallOptions {
    std::uint64_t maxReplyBytes = HttpClient::kMaxReplyBytes;
    bool useCookies = true;
    // A file open for writing: a success reply's body goes there as it
    // arrives instead of into the response (any other reply's body is
    // dropped). The call does not close it.
    int bodyFile = -1;
    // From the start to the end of the body, whatever progress (zero: none).
    TimeSpan deadline{0};
    // A picture download: on connections apart from the service's calls.
    bool pictures = false;
    // Told on the network thread the length a success reply declares, within
    // maxReplyBytes, before its body.
    std::function<void(std::uint64_t declared)> lengthKnown;
};

// Hands the request to the network thread. Throws PlatformError when it
// cannot be built.
std::shared_ptr<HttpCall> StartHttpCall(HttpRequestMessage request, HttpClient::ProgressHandler progress,
                                        HttpCallOptions options = {});

bool HttpCallDone(const HttpCall& call);
// False when the call is already done: the coroutine continues at once.
bool HttpCallSetWaiter(HttpCall& call, Suspended waiter);
// The response, or the PlatformError of the exchange.
HttpResponseMessage HttpCallResult(HttpCall& call);
// Ends the exchange as one past its deadline ("The operation timed out"),
// unless it is done; from any thread.
void HttpCallEnd(HttpCall& call);
// Body bytes received so far (of the last reply, when redirected).
std::uint64_t HttpCallReceived(const HttpCall& call);

struct HttpCallAwaiter {
    std::shared_ptr<HttpCall> call;
    bool await_ready() const { return HttpCallDone(*call); }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> handle)
    {
        return HttpCallSetWaiter(*call, Suspended::Of(handle));
    }
    HttpResponseMessage await_resume() { return HttpCallResult(*call); }
};

}  // namespace plat::detail
