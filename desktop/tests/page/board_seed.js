// Signs Ada in with a cookie session and gives the board's first column more cards than it can show, so
// that it scrolls. Answers how many cards were added.
const post = async (path, body) => {
  const res = await fetch('/api' + path, {
    method: 'POST',
    credentials: 'include',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`POST ${path}: ${res.status}`);
  return res.json();
};
await post('/auth/login', { email: 'ada@example.com', password: 'tidewren-demo', session: 'cookie' });
for (let i = 0; i < 30; i++) await post('/tasks', { title: `Scroll filler ${i}` });
return 30;
