#include "platform/net/HttpClient.h"

#include "platform/net/NetworkThread.h"

namespace plat {

IAsyncOperation<HttpResponseMessage> HttpClient::SendRequestAsync(HttpRequestMessage request, ProgressHandler progress)
{
    // Everything up to the hand-over runs before this returns (the operation is eager).
    auto call = detail::StartHttpCall(std::move(request), std::move(progress), {m_maxReplyBytes, m_useCookies});
    // The network thread resumes us on the pool; the operation's own
    // completion then takes the caller back to its context.
    // A named awaiter: g++ 12 mishandles the lifetime of temporaries inside co_await.
    detail::HttpCallAwaiter awaiter{std::move(call)};
    HttpResponseMessage response = co_await awaiter;
    co_return response;
}

}  // namespace plat
