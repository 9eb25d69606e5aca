# A stand-in for the maker's redirect service on 127.0.0.1: prints its port, then logs the path and
# query of every request, one a line, into the file named by its argument.
#   /empty/...      200, empty body          /news/...         200, a page about a new version
#   /abs/redirect   302 to an absolute http address of /news/
#   /rel/redirect   302 to the relative "next?from=rel" (that is /rel/next)
#   /loop/redirect  302 to /loop/again, which redirects to itself and says "loop end"
#   /chain/<n>      302 to /chain/<n+1>, without end
#   /help           200 "ok"
# Hostile answers, each ending by itself (a minute at most) or when the client goes:
#   /hostile/endless   200 without a length, 64 KB chunks without end
#   /hostile/drip      200 of 100 bytes announced, one byte every 5 s
#   /hostile/big       200 of 50 MB
#   /hostile/nested    200, 20,000 tables nested in one another around "Version 9.0 is out"
#   /hostile/ping      302 to /hostile/pong, which redirects back: a loop of two
#   /hostile/slowhead  the status line, then one byte of a header every 5 s
#   /hostile/ftp       302 to an ftp address
import http.server
import sys
import time
import urllib.parse

log = open(sys.argv[1], "a", buffering=1)


class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self, status, body=b"", location=None):
        self.send_response(status)
        if location:
            self.send_header("Location", location)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    # Writes the chunks the generator gives until it ends, the client goes or a minute passed.
    def stream(self, chunks, pause=0.0):
        deadline = time.monotonic() + 60
        try:
            for chunk in chunks:
                if time.monotonic() > deadline:
                    break
                self.wfile.write(chunk)
                self.wfile.flush()
                if pause:
                    time.sleep(pause)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def hostile(self, path):
        if path == "/hostile/endless":
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.end_headers()
            self.stream(b"x" * 65536 for _ in range(1 << 16))
        elif path == "/hostile/drip":
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.flush()
            self.stream((b"v" for _ in range(12)), pause=5)
        elif path == "/hostile/big":
            size = 50 * 1024 * 1024
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            self.stream(b"<p>" + b"y" * (65536 - 3) for _ in range(size // 65536))
        elif path == "/hostile/nested":
            depth = 20000
            self.answer(200, b"<table><tr><td>" * depth + b"Version <b>9.0</b> is out" + b"</td></tr></table>" * depth)
        elif path == "/hostile/ping":
            self.answer(302, location="/hostile/pong")
        elif path == "/hostile/pong":
            self.answer(302, location="/hostile/ping")
        elif path == "/hostile/ftp":
            self.answer(302, location="ftp://127.0.0.1/notes")
        elif path == "/hostile/slowhead":
            self.wfile.write(b"HTTP/1.1 200 OK\r\n")
            self.stream((b"X" for _ in range(12)), pause=5)
        else:
            self.answer(404)

    def do_GET(self):
        log.write(self.path + "\n")
        path = urllib.parse.urlsplit(self.path).path
        port = self.server.server_address[1]
        if path.startswith("/hostile/"):
            self.hostile(path)
        elif path.startswith("/empty/"):
            self.answer(200)
        elif path.startswith("/news/") or path == "/rel/next":
            self.answer(200, "<p>Version <b>9.0</b> is out</p>".encode())
        elif path == "/abs/redirect":
            self.answer(302, location="http://127.0.0.1:%d/news/redirect?from=abs" % port)
        elif path == "/rel/redirect":
            self.answer(302, location="next?from=rel")
        elif path == "/loop/redirect":
            self.answer(302, location="/loop/again")
        elif path == "/loop/again":
            self.answer(302, b"<p>loop end</p>", location="/loop/again")
        elif path.startswith("/chain/"):
            self.answer(302, location="/chain/%d" % (int(path.split("/")[2]) + 1))
        elif path == "/help":
            self.answer(200, b"ok")
        else:
            self.answer(404)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
