#include "llm/stream.hpp"

#include <algorithm>

#include "base/echo.hpp"
#include "llm/service.hpp"
#include "llm/stream_decoder.hpp"

namespace penwick::llm {

namespace {

// The most of an error body kept for its message (which shows less still,
// base/echo.hpp); the rest is read and counted.
constexpr std::size_t KEPT_ERROR_BODY_BYTES = 64 * 1024;

bool is_refusal(long status) { return (status >= 300 && status <= 399) || status == 401 || status == 403; }

std::string lossy_utf8(std::string_view bytes) {
    std::string text;
    Utf8Decoder decoder;
    decoder.decode(bytes, text);
    if (decoder.has_pending()) text += "\xEF\xBF\xBD";
    return text;
}

}  // namespace

void run_llm_stream(host::App& app, const StreamRun& run, const net::HttpClient& client,
                    const std::shared_ptr<std::atomic<bool>>& cancel) {
    // A failed delivery is ignored; the run goes on.
    auto emit = [&](const Json& chunk) { (void)app.emit_all(LLM_CHUNK_EVENT, chunk); };

    const std::string address = run.api_host + "/v1/run/" + run.action;
    auto request = net::Request::post_json(address, Json{{"stream", true}, {"text", run.text}});
    request.bearer(run.access_token);

    long status = 0;
    bool head_seen = false;
    bool finished = false;  // the final chunk went out from inside the transfer
    std::string error_body;
    std::size_t error_body_bytes = 0;  // all of it, kept or not
    StreamDecoder decoder;

    auto on_head = [&](const net::Response& head) {
        head_seen = true;
        status = head.status;
        return !is_refusal(status);  // a refusal needs no body
    };
    auto on_piece = [&](std::string_view piece) {
        if (status < 200 || status > 299) {
            error_body_bytes += piece.size();
            error_body.append(
                piece.substr(0, KEPT_ERROR_BODY_BYTES - std::min(KEPT_ERROR_BODY_BYTES, error_body.size())));
            return true;
        }
        if (cancel->load()) {
            emit(cancel_chunk(run.request_id));
            finished = true;
            return false;
        }
        decoder.push(piece);
        while (auto event = decoder.next()) {
            if (event->kind == StreamEvent::Kind::Done) {
                emit(end_chunk(run.request_id));
                finished = true;
                return false;
            }
            emit(token_chunk(run.request_id, event->token));
        }
        return true;
    };

    auto outcome = client.send_streaming(request, on_head, on_piece);
    if (finished) return;
    if (!outcome) {
        if (!head_seen) return emit(error_chunk(run.request_id, "API request failed: " + outcome.error()));
        if (status >= 200 && status <= 299) {
            return emit(error_chunk(run.request_id, "Stream read error: " + outcome.error()));
        }
        error_body.clear();  // an error body that cannot be read counts as empty
        error_body_bytes = 0;
    }
    if (is_refusal(status)) return emit(error_chunk(run.request_id, AUTH_REQUIRED));
    if (status < 200 || status > 299) {
        return emit(error_chunk(
            run.request_id, "API error " + net::status_text(status) + ": " +
                                echo_of(lossy_utf8(error_body), MAX_ECHO_BYTES, error_body_bytes - error_body.size())));
    }
    emit(end_chunk(run.request_id));
}

}  // namespace penwick::llm
