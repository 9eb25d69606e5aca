# A stand-in for the maker's redirect service on 127.0.0.1: prints its port, then logs the path and
# query of every request, one a line, into the file named by its argument.
#   /empty/...      200, empty body          /news/...         200, a page about a new version
#   /abs/redirect   302 to an absolute http address of /news/
#   /rel/redirect   302 to the relative "next?from=rel" (that is /rel/next)
#   /loop/redirect  302 to /loop/again, which redirects to itself and says "loop end"
#   /chain/<n>      302 to /chain/<n+1>, without end
#   /help           200 "ok"
import http.server
import sys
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

    def do_GET(self):
        log.write(self.path + "\n")
        path = urllib.parse.urlsplit(self.path).path
        port = self.server.server_address[1]
        if path.startswith("/empty/"):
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
