import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter, useLocation, useNavigationType } from 'react-router';
import { afterEach, describe, expect, it } from 'vitest';
import { SideLink, SideLinks } from './side-link';

function Where() {
  const location = useLocation();
  const how = useNavigationType();
  return <output aria-label="where">{`${how} ${location.pathname}${location.search}`}</output>;
}

function renderLinks(at: string) {
  render(
    <MemoryRouter initialEntries={[at]}>
      <SideLinks>
        <SideLink to="/c/general" current={at === '/c/general'} className="side-item">
          # general
        </SideLink>
        <SideLink to="/members?invite=1" current={false} className="side-item">
          Invite by link
        </SideLink>
      </SideLinks>
      <Where />
    </MemoryRouter>,
  );
  return () => screen.getByLabelText('where').textContent;
}

afterEach(cleanup);

describe('sidebar links', () => {
  it('are anchors to their address, the current one marked as the page', () => {
    renderLinks('/c/general');
    const link = screen.getByRole('link', { name: '# general' });
    expect(link.getAttribute('href')).toBe('/c/general');
    expect(link.getAttribute('aria-current')).toBe('page');
    expect(screen.getByRole('link', { name: 'Invite by link' }).hasAttribute('aria-current')).toBe(false);
  });

  it('follow a plain click inside the page, query and all', () => {
    const where = renderLinks('/board');
    const click = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 });
    act(() => void screen.getByRole('link', { name: 'Invite by link' }).dispatchEvent(click));
    expect(click.defaultPrevented).toBe(true);
    expect(where()).toBe('PUSH /members?invite=1');
  });

  it('leave a click with a modifier to the browser (a new tab or window)', () => {
    const where = renderLinks('/board');
    for (const modifier of ['ctrlKey', 'metaKey', 'shiftKey', 'altKey'] as const) {
      const click = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, [modifier]: true });
      screen.getByRole('link', { name: '# general' }).dispatchEvent(click);
      expect(click.defaultPrevented, modifier).toBe(false);
    }
    fireEvent.click(screen.getByRole('link', { name: '# general' }), { button: 1 });
    expect(where()).toBe('POP /board');
  });

  it('replace the history entry when they lead to where the page already is', () => {
    const where = renderLinks('/c/general');
    fireEvent.click(screen.getByRole('link', { name: '# general' }));
    expect(where()).toBe('REPLACE /c/general');
  });
});
