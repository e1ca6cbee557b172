# A test server for tests/platform/http_probe.sh: one path per kind of answer, on 127.0.0.1 only.
import http.server, socketserver, sys, time, threading
class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_POST(self):
        n = int(self.headers.get('Content-Length', 0)); body = self.rfile.read(n)
        ct = self.headers.get('Content-Type'); acc = self.headers.get('Accept'); ua = self.headers.get('User-Agent')
        p = self.path
        if p.startswith('/ok'):
            out = ('{"got":%d,"ct":"%s","accept":"%s","ua":"%s","path":"%s"}' % (len(body), ct, acc, ua, p)).encode()
            self.send_response(201); self.send_header('Content-Length', str(len(out))); self.end_headers(); self.wfile.write(out)
        elif p == '/busy':
            self.send_response(429); self.send_header('Retry-After', ' 17'); self.send_header('Content-Length','2'); self.end_headers(); self.wfile.write(b'{}')
        elif p == '/slow':
            time.sleep(3); self.send_response(200); self.end_headers()
        elif p == '/big':
            self.send_response(200); self.end_headers(); self.wfile.write(b'x' * 100000)
        elif p == '/redirect':
            self.send_response(302); self.send_header('Location', '/ok'); self.send_header('Content-Length','0'); self.end_headers()
        elif p == '/chunked':
            self.send_response(200); self.send_header('Transfer-Encoding','chunked'); self.end_headers()
            for part in [b'ab', b'cdef']: self.wfile.write(b'%x\r\n%s\r\n' % (len(part), part))
            self.wfile.write(b'0\r\n\r\n')
class S(socketserver.ThreadingMixIn, http.server.HTTPServer): daemon_threads = True
s = S(('127.0.0.1', int(sys.argv[1])), H); s.serve_forever()
